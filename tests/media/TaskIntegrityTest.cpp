#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "media/Converter.h"
#include "media/input/DeclaredSize.h"
#include "media/input/InputCheckedHook.h"
#include "media/input/InputFile.h"
#include "media/input/Probe.h"
#include "media/input/ProbeCache.h"
#include "media/output/OutputTarget.h"
#include "support/ConverterRun.h"
#include "support/FileBytes.h"
#include "support/HeaderBytes.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using namespace talwyn;
using test::ConverterRun;
using test::MediaFiles;

namespace {

constexpr int kRate = 44100;

void put16(QByteArray& bytes, uint16_t v, bool big = false) {
    const char b[2] = {char(big ? v >> 8 : v & 0xff), char(big ? v & 0xff : v >> 8)};
    bytes.append(b, 2);
}
void put32(QByteArray& bytes, uint32_t v, bool big = false) {
    for (int i = 0; i < 4; ++i) {
        bytes.append(char(big ? (v >> (24 - 8 * i)) & 0xff : (v >> (8 * i)) & 0xff));
    }
}

// A stereo 16-bit tone of `seconds`, as little- or big-endian samples.
QByteArray toneSamples(double seconds, bool big) {
    QByteArray samples;
    const int frames = int(seconds * kRate);
    for (int i = 0; i < frames; ++i) {
        const auto value = uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / kRate)));
        put16(samples, value, big);
        put16(samples, value, big);
    }
    return samples;
}

// A WAV whose header declares `declaredSeconds` of sound and whose data holds `seconds`.
QByteArray wavBytes(double seconds, double declaredSeconds) {
    const QByteArray samples = toneSamples(seconds, false);
    const auto declared = uint32_t(int(declaredSeconds * kRate) * 4);
    QByteArray bytes("RIFF");
    put32(bytes, 36 + declared);
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, 2);
    put32(bytes, kRate);
    put32(bytes, kRate * 4);
    put16(bytes, 4);
    put16(bytes, 16);
    bytes += "data";
    put32(bytes, declared);
    return bytes + samples;
}

// An AIFF whose sound data is whole but whose header gives it `declaredFrames` frames: the
// header's duration is wrong, the data is not.
QByteArray aiffBytes(double seconds, uint32_t declaredFrames) {
    const QByteArray samples = toneSamples(seconds, true);
    QByteArray comm("COMM");
    put32(comm, 18, true);
    put16(comm, 2, true);
    put32(comm, declaredFrames, true);
    put16(comm, 16, true);
    comm += QByteArray::fromHex("400EAC44000000000000");  // 44100 as an 80-bit float
    QByteArray ssnd("SSND");
    put32(ssnd, uint32_t(8 + samples.size()), true);
    put32(ssnd, 0, true);
    put32(ssnd, 0, true);
    ssnd += samples;
    QByteArray bytes("FORM");
    put32(bytes, uint32_t(4 + comm.size() + ssnd.size()), true);
    return bytes + "AIFF" + comm + ssnd;
}

// A stereo 16-bit WAV of `frames` samples at `rate`.
QByteArray shortWav(int frames, int rate) {
    QByteArray bytes("RIFF");
    put32(bytes, uint32_t(36 + frames * 4));
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, 2);
    put32(bytes, uint32_t(rate));
    put32(bytes, uint32_t(rate * 4));
    put16(bytes, 4);
    put16(bytes, 16);
    bytes += "data";
    put32(bytes, uint32_t(frames * 4));
    for (int i = 0; i < frames; ++i) {
        const auto value = uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / rate)));
        put16(bytes, value);
        put16(bytes, value);
    }
    return bytes;
}

// The sample frames of a WAV's data chunk, by its block size; -1 when it has none.
int64_t wavFrames(const QByteArray& bytes) {
    const auto le = [&](qsizetype at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) {
            v = v << 8 | uint8_t(bytes[at + i]);
        }
        return v;
    };
    int blockAlign = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const uint32_t length = le(at + 4, 4);
        if (id == "fmt " && at + 22 <= bytes.size()) {
            blockAlign = int(le(at + 20, 2));
        } else if (id == "data" && blockAlign > 0) {
            return std::min<int64_t>(length, bytes.size() - at - 8) / blockAlign;
        }
        at += 8 + length + (length & 1);
    }
    return -1;
}

// Where the last frame of a FLAC file begins: its sync code, with a header whose CRC-8 holds.
qsizetype lastFlacFrame(const QByteArray& bytes) {
    const auto crc8 = [](const char* p, int n) {
        uint8_t crc = 0;
        for (int i = 0; i < n; ++i) {
            crc ^= uint8_t(p[i]);
            for (int b = 0; b < 8; ++b) {
                crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
            }
        }
        return crc;
    };
    for (qsizetype at = bytes.size() - 16; at > 42; --at) {
        if (uint8_t(bytes[at]) != 0xFF || (uint8_t(bytes[at + 1]) & 0xFE) != 0xF8) {
            continue;
        }
        // A frame number of one byte, then the block size of 8 or 16 bits when coded so.
        const int sizeCode = uint8_t(bytes[at + 2]) >> 4;
        const int length = 5 + (sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0);
        if (crc8(bytes.constData() + at, length) == uint8_t(bytes[at + length])) {
            return at;
        }
    }
    return -1;
}

// Where each page of an Ogg file begins, by the pages' own headers.
std::vector<qsizetype> oggPages(const QByteArray& bytes) {
    std::vector<qsizetype> pages;
    for (qsizetype at = 0; at + 27 <= bytes.size() && bytes.mid(at, 4) == "OggS";) {
        pages.push_back(at);
        const int segments = uint8_t(bytes[at + 26]);
        qsizetype end = at + 27 + segments;
        for (int k = 0; k < segments && at + 27 + k < bytes.size(); ++k) {
            end += uint8_t(bytes[at + 27 + k]);
        }
        at = end;
    }
    return pages;
}

media::TOutputOptions recordOf(int code) {
    return conversion::TaskOptions(
        conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(code)));
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

// A stop placed at each step of a task, through the converter's own hook: the task ends
// stopped, never failed, and leaves nothing in the folder.
TEST(TaskIntegrity, AStopIsNeverAFailureWhereverItLands) {
    const MediaFiles& media = MediaFiles::get();
    const struct {
        const char* name;
        media::TaskStage stage;
        int profile;
    } cases[] = {
        {"opened", media::TaskStage::Opened, 3000},
        {"header", media::TaskStage::Header, 3000},
        {"packet", media::TaskStage::Packet, 2900},
        {"packet, video", media::TaskStage::Packet, 0},
        {"trailer", media::TaskStage::Trailer, 2900},
        {"rename", media::TaskStage::Commit, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        media::Converter converter;
        ConverterRun run(converter);
        const QString input = c.profile == 0 ? media.clip : media.longTone;
        const int task = converter.AddTask(input.toStdString());
        ASSERT_GE(task, 0);
        ASSERT_TRUE(converter.SetOutputFile(task, (out.path() + "/out").toStdString() + ".x",
                                            recordOf(c.profile)));
        int packets = 0;
        converter.setStageHook([&](int, media::TaskStage stage) {
            // A packet's stop lands in the middle of the file, with the output well under way.
            if (stage == c.stage && (stage != media::TaskStage::Packet || ++packets == 40)) {
                converter.Stop(false);
            }
        });
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(run.waitForEnd());
        const media::TTerminateInfo end = run.ends().at(0);
        EXPECT_FALSE(end.Exception) << end.ExceptionMsg;
        EXPECT_FALSE(end.Finished);
        EXPECT_EQ(filesIn(out.path()), QStringList());
    }
}

// What the data shows decides: a file cut short (in bytes), or changed since it was added and
// shorter now, is never whole; a file read to its end is, whatever its header's duration.
TEST(TaskIntegrity, CutOrChangedInputsAreNeverWholeAndWholeOnesAreNeverCut) {
    const MediaFiles& media = MediaFiles::get();
    // Containers that count their stream's bytes (an MP3's Xing frame) or samples (FLAC), or whose
    // pages say how long they are (Ogg), made whole and then cut.
    QTemporaryDir made;
    std::map<std::string, QByteArray> whole;
    for (const char* name : {"made.mp3", "made.flac", "made.ogg"}) {
        test::MediaSpec spec;
        spec.video = false;
        spec.seconds = 4;
        const QString path = made.filePath(name);
        ASSERT_EQ(test::makeMedia(path.toStdString(), spec), "");
        whole[name] = test::readBytes(path);
    }
    const auto cut = [&](const char* name) {
        return whole[name].left(whole[name].size() * 2 / 3 + 7);  // inside a frame or page
    };
    const struct {
        const char* name;
        QByteArray added;    // the file when it is added
        QByteArray atStart;  // and when its task starts; empty: the same
        bool incomplete;
        const char* file = "in.wav";
    } cases[] = {
        {"WAV whole", wavBytes(2, 2), {}, false},
        {"WAV declaring 2 s, holding 1 s cut inside a sample", wavBytes(1, 2).chopped(1), {}, true},
        {"WAV declaring 2 s, holding 1 s", wavBytes(1, 2), {}, true},
        {"WAV cut inside its last sample", wavBytes(2, 2).chopped(3), {}, true},
        {"AIFF whose header says 32 min, its data whole", aiffBytes(2, kRate * 1963), {}, false},
        {"replaced by a much shorter file after it was added", test::readBytes(media.longTone),
         wavBytes(0.5, 0.5), true},
        {"rewritten alike after it was added", wavBytes(2, 2), wavBytes(2, 2), false},
        {"MP3 whole", whole["made.mp3"], {}, false, "in.mp3"},
        {"MP3 cut", cut("made.mp3"), {}, true, "in.mp3"},
        {"FLAC whole", whole["made.flac"], {}, false, "in.flac"},
        {"FLAC cut", cut("made.flac"), {}, true, "in.flac"},
        {"Ogg whole", whole["made.ogg"], {}, false, "in.ogg"},
        {"Ogg cut inside a page", cut("made.ogg"), {}, true, "in.ogg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString input = dir.filePath(c.name[0] == 'A' ? "in.aiff" : c.file);
        ASSERT_TRUE(test::writeBytes(input, c.added));
        media::Converter converter;
        ConverterRun run(converter);
        const int task = converter.AddTask(input.toStdString());
        ASSERT_GE(task, 0) << converter.LastErrMsg();
        // What the window records of a file when it is added.
        media::TInputOptions recorded;
        recorded.RecordedSize = converter.TaskFileSize(task);
        recorded.RecordedModified = media::fileStampOf(input.toStdString()).modified;
        recorded.RecordedDuration = converter.TaskStreamInfo(task).Duration;
        if (!c.atStart.isEmpty()) {
            ::usleep(20'000);  // a modification time of its own, on coarse clocks too
            ASSERT_TRUE(test::writeBytes(input, c.atStart));
        }
        converter.ClearTasks();
        const int started = converter.AddTask(input.toStdString(), recorded);
        ASSERT_GE(started, 0) << converter.LastErrMsg();
        ASSERT_TRUE(converter.SetOutputFile(started, dir.filePath("out.wav").toStdString(),
                                            recordOf(3000)));
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(run.waitForEnd());
        const media::TTerminateInfo end = run.ends().at(0);
        EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
        EXPECT_EQ(end.Incomplete, c.incomplete) << end.ExceptionMsg;
        EXPECT_EQ(end.Kind,
                  c.incomplete ? media::ErrorKind::InputIncomplete : media::ErrorKind::None);
        // What could be read is kept, under a name that says whether it is whole.
        EXPECT_TRUE(QFile::exists(dir.filePath(c.incomplete ? "out (不完整).wav" : "out.wav")));
        EXPECT_NE(QFile::exists(dir.filePath("out.wav")), c.incomplete);
    }

    // A cut file added through a link is judged as the file it leads to.
    QTemporaryDir linked;
    ASSERT_TRUE(test::writeBytes(linked.filePath("cut.wav"), wavBytes(1, 2)));
    ASSERT_TRUE(QFile::link(linked.filePath("cut.wav"), linked.filePath("link.wav")));
    media::Converter converter;
    ConverterRun run(converter);
    const int task = converter.AddTask(linked.filePath("link.wav").toStdString());
    ASSERT_GE(task, 0);
    ASSERT_TRUE(
        converter.SetOutputFile(task, linked.filePath("out.wav").toStdString(), recordOf(3000)));
    ASSERT_TRUE(converter.Start(1));
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_TRUE(run.ends().at(0).Incomplete) << run.ends().at(0).ExceptionMsg;
}

// Every container that says how much it holds is judged by it: a file cut short in any of them
// is converted as far as it goes and said to be incomplete; a whole one, however short, converts
// whole, to as many samples as its time takes at the output's rate.
TEST(TaskIntegrity, EveryContainerCutShortIsIncompleteAndAWholeOneIsWhole) {
    QTemporaryDir made;
    const auto make = [&](const char* name, test::MediaSpec spec) {
        spec.video = false;
        const QString path = made.filePath(name);
        EXPECT_EQ(test::makeMedia(path.toStdString(), spec), "") << name;
        return test::readBytes(path);
    };
    // As the reference FLAC encoder writes it: frames of 4096, the last one short (1228).
    test::MediaSpec flacSpec;
    flacSpec.seconds = 3;
    flacSpec.frameSize = 4096;
    const QByteArray flac = make("ref.flac", flacSpec);
    const qsizetype lastFrame = lastFlacFrame(flac);
    ASSERT_GT(lastFrame, flac.size() / 2);
    // Ogg of every codec it carries, and two joined end to end (chained), cut where a page ends:
    // before the second to last page, so the stream's end-of-stream page is gone.
    test::MediaSpec oggSpec;
    oggSpec.seconds = 3;
    const QByteArray vorbis = make("v.ogg", oggSpec);
    oggSpec.audioCodec = "flac";
    const QByteArray oggFlac = make("f.oga", oggSpec);
    oggSpec.audioCodec = "libopus";
    oggSpec.sampleRate = 48000;
    const QByteArray opus = make("o.opus", oggSpec);
    const QByteArray chained = vorbis + vorbis;
    const auto atPage = [](const QByteArray& bytes) {
        const std::vector<qsizetype> pages = oggPages(bytes);
        EXPECT_GE(pages.size(), 4u);
        return bytes.left(pages.size() >= 4 ? pages[pages.size() - 2] : 0);
    };
    // Sizes stated in their headers.
    test::MediaSpec pcmSpec;
    const QByteArray caf = make("a.caf", pcmSpec);
    const QByteArray w64 = make("a.w64", pcmSpec);
    pcmSpec.audioCodec = "pcm_s16be";
    const QByteArray au = make("a.au", pcmSpec);
    pcmSpec.audioCodec = "wmav2";
    const QByteArray wma = make("a.wma", pcmSpec);
    // Matroska written as a live stream: no sizes of the segment (nor of its clusters).
    test::MediaSpec liveSpec;
    liveSpec.muxerOptions = {{"live", "1"}};
    const QByteArray live = make("live.mkv", liveSpec);
    liveSpec.audioCodec = "libvorbis";
    const QByteArray liveWebm = make("live.webm", liveSpec);
    const auto half = [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); };

    const struct {
        const char* name;
        QByteArray bytes;
        const char* file;
        bool incomplete;
        int64_t samples = -1;  // in the output, when it matters
    } cases[] = {
        {"FLAC of 4096-sample frames, whole", flac, "in.flac", false, 144000},
        {"FLAC of 4096-sample frames, its last byte cut", flac.chopped(1), "in.flac", true},
        {"FLAC of 4096-sample frames, cut where its last frame begins", flac.left(lastFrame),
         "in.flac", true},
        {"WAV of 100 samples at 44.1 kHz", shortWav(100, 44100), "in.wav", false, 109},
        {"WAV of 184 samples at 44.1 kHz", shortWav(184, 44100), "in.wav", false, 201},
        // 4.35 samples' time at 48 kHz: the fifth sample holds its last third of a sample.
        {"WAV of 4 samples at 44.1 kHz", shortWav(4, 44100), "in.wav", false, 5},
        {"WAV of 3 samples at 8 kHz", shortWav(3, 8000), "in.wav", false, 18},
        {"WAV of 100 samples at 96 kHz", shortWav(100, 96000), "in.wav", false, 50},
        {"Ogg Vorbis whole", vorbis, "in.ogg", false},
        {"Ogg Vorbis cut where a page ends", atPage(vorbis), "in.ogg", true},
        {"Ogg FLAC whole", oggFlac, "in.oga", false, 144000},
        {"Ogg FLAC cut where a page ends", atPage(oggFlac), "in.oga", true},
        {"Ogg Opus whole", opus, "in.opus", false},
        {"Ogg Opus cut where a page ends", atPage(opus), "in.opus", true},
        {"chained Ogg whole", chained, "in.ogg", false},
        {"chained Ogg cut where a page of its second stream ends", atPage(chained), "in.ogg", true},
        {"CAF whole", caf, "in.caf", false, 96000},
        {"CAF cut in half", half(caf), "in.caf", true},
        {"W64 whole", w64, "in.w64", false, 96000},
        {"W64 cut in half", half(w64), "in.w64", true},
        {"AU whole", au, "in.au", false, 96000},
        {"AU cut in half", half(au), "in.au", true},
        {"WMA whole", wma, "in.wma", false},
        {"WMA cut in half", half(wma), "in.wma", true},
        {"live Matroska whole", live, "in.mkv", false, 96000},
        {"live Matroska cut in half", half(live), "in.mkv", true},
        {"live Matroska one byte short", live.chopped(1), "in.mkv", true},
        {"live WebM whole", liveWebm, "in.webm", false},
        {"live WebM cut in half", half(liveWebm), "in.webm", true},
        {"live WebM one byte short", liveWebm.chopped(1), "in.webm", true},
        // Sizes SoX writes when its output is a pipe: the data runs to the end of the file.
        {"WAV SoX wrote to a pipe", test::soxPipeWav(1, 1, 16, kRate), "in.wav", false, 48000},
        {"WAV of 3 channels of 24 bits SoX wrote to a pipe", test::soxPipeWav(1, 3, 24, kRate),
         "in.wav", false, 48000},
        {"A-law WAV SoX wrote to a pipe", test::soxPipeWav(6, 1, 8, kRate), "in.wav", false, 48000},
        {"AIFF SoX wrote to a pipe", test::soxPipeAiff(1, 16, kRate), "in.aiff", false, 48000},
        {"AIFF of 3 channels of 24 bits SoX wrote to a pipe", test::soxPipeAiff(3, 24, kRate),
         "in.aiff", false, 48000},
        // Sizes as large, but not SoX's for frames of this size, are a file's that was cut.
        {"WAV declaring a frame less than SoX's size",
         test::wavFile(1, 2, 16, kRate, test::soxUnknownWaveData(4) - 4), "in.wav", true},
        {"WAV declaring SoX's size for frames of another size",
         test::wavFile(1, 3, 24, kRate, test::soxUnknownWaveData(4)), "in.wav", true},
        {"AIFF declaring a frame less than SoX's size",
         test::aiffFile(2, 16, kRate, kRate, test::soxUnknownAiffData(4) + 8 - 4), "in.aiff", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString input = dir.filePath(c.file);
        ASSERT_TRUE(test::writeBytes(input, c.bytes));
        media::Converter converter;
        ConverterRun run(converter);
        const int task = converter.AddTask(input.toStdString());
        ASSERT_GE(task, 0) << converter.LastErrMsg();
        const QString output = dir.filePath("out.wav");
        ASSERT_TRUE(converter.SetOutputFile(task, output.toStdString(), recordOf(3000)));
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(run.waitForEnd());
        const media::TTerminateInfo end = run.ends().at(0);
        EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
        EXPECT_EQ(end.Incomplete, c.incomplete) << end.ExceptionMsg;
        EXPECT_EQ(end.Kind,
                  c.incomplete ? media::ErrorKind::InputIncomplete : media::ErrorKind::None);
        // What could be read is kept, under a name that says whether it is whole.
        EXPECT_NE(QFile::exists(output), c.incomplete);
        const QByteArray written =
            test::readBytes(c.incomplete ? dir.filePath("out (不完整).wav") : output);
        const int64_t frames = wavFrames(written);
        EXPECT_GT(frames, 0);
        if (c.samples >= 0) {
            EXPECT_EQ(frames, c.samples);
        }
    }
}

// Nothing a file or a folder does keeps a claim looping: a name longer than the file system takes
// is shortened at a character, its extension and "_N" kept; a place that cannot be looked at
// fails at once with its reason.
TEST(TaskIntegrity, EveryNameClaimEndsWithANameThatFitsOrAReason) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string latin(251, 'a');
    std::string cjk;
    for (int i = 0; i < 85; ++i) {
        cjk += "音";  // 3 bytes each: 255 with no extension at all
    }
    const auto never = [](const std::string&) { return false; };
    media::OutputNames names;
    const struct {
        std::string wanted, expected;
    } cases[] = {
        {folder + "/" + latin + ".flac", folder + "/" + std::string(250, 'a') + ".flac"},
        {folder + "/" + latin + ".flac", folder + "/" + std::string(248, 'a') + "_1.flac"},
        {folder + "/" + cjk + ".wav", folder + "/" + cjk.substr(0, 83 * 3) + ".wav"},
        {folder + "/" + cjk + ".wav", folder + "/" + cjk.substr(0, 83 * 3) + "_1.wav"},
        {folder + "/short.wav", folder + "/short.wav"},
    };
    for (const auto& c : cases) {
        const std::string taken = names.claim(c.wanted, false, never);
        EXPECT_EQ(taken, c.expected);
        EXPECT_LE(taken.size() - folder.size() - 1, 255u);
        // Held, as a file of that name would be: the next claim takes the next name.
        EXPECT_TRUE(test::writeBytes(QFile::decodeName(taken.c_str()), "x"));
    }

    // A folder that is a file: no name in it is free, and nothing loops.
    ASSERT_TRUE(test::writeBytes(dir.filePath("plain"), "x"));
    std::string why;
    EXPECT_EQ(names.claim(folder + "/plain/song.wav", false, never, &why), "");
    EXPECT_NE(why.find("Not a directory"), std::string::npos) << why;
    // An extension longer than any name leaves nothing to shorten.
    EXPECT_EQ(names.claim(folder + "/a." + std::string(300, 'x'), false, never, &why), "");
    EXPECT_NE(why.find("太长"), std::string::npos) << why;
}

// Opening a file is bounded: a WAV with a gigabyte of zeros after its data (which the libraries
// would walk for minutes) opens at once and converts whole; an opening past the time limit, or
// abandoned, ends with its reason and is not kept as the file's probe.
TEST(TaskIntegrity, OpeningAnyFileIsBounded) {
    QTemporaryDir dir;
    const QString padded = dir.filePath("recorder.wav");
    ASSERT_TRUE(test::writeBytes(padded, wavBytes(1, 1)));
    ASSERT_EQ(::truncate(QFile::encodeName(padded).constData(), off_t(1536) << 20), 0);
    EXPECT_GE(media::declaredSizeOf(padded.toStdString()).zeroTail, 0);
    media::Probe probe;
    ASSERT_TRUE(probe.LoadFile(padded.toStdString())) << probe.LastErrMsg();
    EXPECT_NEAR(probe.FileStreamInfo().Duration / 1e6, 1.0, 0.05);
    {
        media::Converter converter;
        ConverterRun run(converter);
        const int task = converter.AddTask(padded.toStdString());
        ASSERT_GE(task, 0);
        ASSERT_TRUE(
            converter.SetOutputFile(task, dir.filePath("copy.wav").toStdString(), recordOf(3000)));
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_TRUE(run.ends().at(0).Finished);
        EXPECT_FALSE(run.ends().at(0).Incomplete) << run.ends().at(0).ExceptionMsg;
        media::Probe copy;
        ASSERT_TRUE(copy.LoadFile(dir.filePath("copy.wav").toStdString()));
        EXPECT_NEAR(copy.FileStreamInfo().Duration / 1e6, 1.0, 0.05);
    }

    const std::string tone = MediaFiles::get().tone.toStdString();
    const auto limit = media::openingLimit();
    media::setOpeningLimit(std::chrono::milliseconds(0));
    std::string error;
    EXPECT_EQ(media::openInputFile(tone, {}, nullptr, error), nullptr);
    EXPECT_NE(error.find("已放弃"), std::string::npos) << error;
    media::setOpeningLimit(limit);

    const std::atomic<bool> abandoned{true};
    const std::string copy = dir.filePath("tone.wav").toStdString();
    ASSERT_TRUE(QFile::copy(MediaFiles::get().tone, QString::fromStdString(copy)));
    EXPECT_FALSE(probe.LoadFile(copy, {}, &abandoned));
    EXPECT_TRUE(probe.GaveUp());
    media::ProbeCache cache;
    EXPECT_EQ(cache.load(copy, {}, error, &abandoned), nullptr);
    EXPECT_NE(cache.load(copy, {}, error), nullptr) << error;  // the refusal was not kept
}

// A WAV past 4 GiB is written as RF64 (the muxer reserves the room for it in every WAV), and a
// file whose header cannot tell its size is never taken for a good one. Shown on sparse files of
// 5 GiB, with the headers a muxer would leave.
TEST(TaskIntegrity, AHeaderThatCannotTellItsSizeIsAFailure) {
    QTemporaryDir dir;
    constexpr int64_t kBig = int64_t(5) << 30;
    const auto sparse = [&](const char* name, const QByteArray& header) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::writeBytes(path, header));
        EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(kBig)), 0);
        return path.toStdString();
    };
    QByteArray fmt("fmt ");
    put32(fmt, 16);
    put16(fmt, 1);
    put16(fmt, 2);
    put32(fmt, kRate);
    put32(fmt, kRate * 4);
    put16(fmt, 4);
    put16(fmt, 16);
    // What a WAV muxer without RF64 leaves past 4 GiB: sizes it could not fill in.
    QByteArray riff("RIFF");
    put32(riff, 0xFFFFFFFFu);
    riff += "WAVE" + fmt + "data";
    put32(riff, 0xFFFFFFFFu);
    // RF64: the sizes in its ds64 chunk.
    QByteArray rf64("RF64");
    put32(rf64, 0xFFFFFFFFu);
    rf64 += "WAVEds64";
    put32(rf64, 28);
    const int64_t header = 12 + 36 + fmt.size() + 8;
    for (const int64_t v : {kBig - 8, kBig - header, (kBig - header) / 4}) {
        put32(rf64, uint32_t(v & 0xFFFFFFFF));
        put32(rf64, uint32_t(v >> 32));
    }
    put32(rf64, 0);
    rf64 += fmt + "data";
    put32(rf64, 0xFFFFFFFFu);
    ASSERT_EQ(rf64.size(), header);
    // AIFF has 32-bit sizes only.
    QByteArray aiff("FORM");
    put32(aiff, uint32_t((kBig - 8) & 0xFFFFFFFF), true);
    aiff += "AIFFSSND";
    put32(aiff, uint32_t((kBig - 20) & 0xFFFFFFFF), true);

    EXPECT_NE(media::headerProblemOf(sparse("riff.wav", riff)), "");
    EXPECT_EQ(media::headerProblemOf(sparse("rf64.wav", rf64)), "");
    EXPECT_NE(media::headerProblemOf(sparse("big.aiff", aiff)), "");
    const QString small = dir.filePath("small.wav");
    ASSERT_TRUE(test::writeBytes(small, wavBytes(1, 1)));
    EXPECT_EQ(media::headerProblemOf(small.toStdString()), "");
    ASSERT_TRUE(test::writeBytes(small, wavBytes(1, 2)));  // sizes that promise more
    EXPECT_NE(media::headerProblemOf(small.toStdString()), "");

    // Every WAV the engine writes has the room for the RF64 sizes, should it grow past 4 GiB.
    media::Converter converter;
    ConverterRun run(converter);
    const int task = converter.AddTask(MediaFiles::get().tone.toStdString());
    ASSERT_GE(task, 0);
    const QString out = dir.filePath("out.wav");
    ASSERT_TRUE(converter.SetOutputFile(task, out.toStdString(), recordOf(3000)));
    ASSERT_TRUE(converter.Start(1));
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_TRUE(run.ends().at(0).Finished);
    EXPECT_EQ(test::readBytes(out).mid(8, 8), QByteArray("WAVEJUNK"));
}

// An output subfolder moved away and replaced by a link while its task runs: nothing is written
// through the link, nothing hidden (temporary file, claim) is left in the folder moved away,
// and the task fails saying why. Before the output is made, a link below the folder the user
// named is never entered.
TEST(TaskIntegrity, AnOutputFolderSwappedForALinkKeepsNothingAndFollowsNothing) {
    const MediaFiles& media = MediaFiles::get();
    const media::TaskStage stages[] = {media::TaskStage::Opened, media::TaskStage::Header,
                                       media::TaskStage::Packet, media::TaskStage::Commit};
    for (const media::TaskStage stage : stages) {
        SCOPED_TRACE(int(stage));
        QTemporaryDir dir;
        QDir top(dir.path());
        ASSERT_TRUE(top.mkpath(QStringLiteral("out/Album")));
        ASSERT_TRUE(top.mkpath(QStringLiteral("elsewhere")));
        const QByteArray precious = "not to be replaced\n";
        ASSERT_TRUE(test::writeBytes(dir.filePath("elsewhere/song.wav"), precious));
        media::Converter converter;
        ConverterRun run(converter);
        const int task = converter.AddTask(media.tone.toStdString());
        ASSERT_GE(task, 0);
        media::TOutputOptions options = recordOf(3000);
        options.Overwrite = true;
        options.FolderRoot = dir.filePath("out").toStdString();
        ASSERT_TRUE(converter.SetOutputFile(task, dir.filePath("out/Album/song.wav").toStdString(),
                                            options));
        bool swapped = false;
        converter.setStageHook([&](int, media::TaskStage reached) {
            if (reached == stage && !swapped) {
                swapped = true;
                ASSERT_TRUE(top.rename(QStringLiteral("out/Album"), QStringLiteral("out/Moved")));
                ASSERT_EQ(::symlink("../elsewhere",
                                    QFile::encodeName(dir.filePath("out/Album")).constData()),
                          0);
            }
        });
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(run.waitForEnd());
        ASSERT_TRUE(swapped);
        const media::TTerminateInfo end = run.ends().at(0);
        EXPECT_TRUE(end.Exception) << end.ExceptionMsg;
        EXPECT_FALSE(end.Finished);
        EXPECT_EQ(end.Kind, media::ErrorKind::OutputUnwritable);
        EXPECT_FALSE(end.ExceptionMsg.empty());
        EXPECT_EQ(filesIn(dir.filePath("out/Moved")), QStringList());
        EXPECT_EQ(filesIn(dir.filePath("elsewhere")), QStringList{"song.wav"});
        EXPECT_EQ(test::readBytes(dir.filePath("elsewhere/song.wav")), precious);
    }
}

// A name swapped between the engine's look at it and its reading, for a pipe (which would keep a
// reader waiting for ever) or for another file, changes nothing: what is read is the file that
// was looked at, by the task and by every other context of it (the parts of a split conversion).
TEST(TaskIntegrity, WhatIsReadIsTheFileThatWasChecked) {
    enum class Swap { Pipe, LinkToOther, OtherFile };
    const struct {
        const char* what;
        Swap swap;
    } cases[] = {{"a pipe", Swap::Pipe},
                 {"a link to another file", Swap::LinkToOther},
                 {"another file", Swap::OtherFile}};
    constexpr int64_t kOneSecond = int64_t(kRate) * 4;  // bytes of sound in the checked file
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string named = dir.filePath("named.wav").toStdString();
        const std::string other = dir.filePath("other.wav").toStdString();
        const std::string moved = dir.filePath("moved.wav").toStdString();
        ASSERT_TRUE(test::writeBytes(QString::fromStdString(named), wavBytes(1, 1)));
        ASSERT_TRUE(test::writeBytes(QString::fromStdString(other), wavBytes(3, 3)));
        const auto swapName = [&] {
            ASSERT_EQ(::rename(named.c_str(), moved.c_str()), 0);
            switch (c.swap) {
                case Swap::Pipe:
                    ASSERT_EQ(::mkfifo(named.c_str(), 0600), 0);
                    break;
                case Swap::LinkToOther:
                    ASSERT_EQ(::symlink(other.c_str(), named.c_str()), 0);
                    break;
                case Swap::OtherFile:
                    ASSERT_EQ(::link(other.c_str(), named.c_str()), 0);
                    break;
            }
        };
        const auto restoreName = [&] {
            ASSERT_EQ(::unlink(named.c_str()), 0);
            ASSERT_EQ(::rename(moved.c_str(), named.c_str()), 0);
        };
        // Swapped once, at the first look at the name.
        const auto swapAtCheck = [&] {
            auto swapped = std::make_shared<std::atomic<bool>>(false);
            media::setInputCheckedHook([named, swapped, swapName](const std::string& path) {
                if (path == named && !swapped->exchange(true)) {
                    swapName();
                }
            });
            return swapped;
        };
        const auto bytesRead = [](AVFormatContext& context) {
            int64_t total = 0;
            media::PacketPtr packet = media::makePacket();
            while (av_read_frame(&context, packet.get()) >= 0) {
                total += packet->size;
                av_packet_unref(packet.get());
            }
            return total;
        };

        auto swapped = swapAtCheck();
        std::string error;
        media::InputContextPtr in = media::openInputFile(named, {}, nullptr, error);
        media::setInputCheckedHook({});
        EXPECT_TRUE(*swapped);
        ASSERT_NE(in, nullptr) << error;
        EXPECT_NEAR(double(in->duration) / AV_TIME_BASE, 1.0, 0.05);
        const media::InputOrigin origin = media::originOf(*in);
        EXPECT_EQ(bytesRead(*in), kOneSecond);
        media::InputContextPtr part = media::reopenInputFile(named, origin, nullptr, error);
        ASSERT_NE(part, nullptr) << error;
        EXPECT_EQ(bytesRead(*part), kOneSecond);
        in.reset();
        part.reset();
        restoreName();

        // A task: its file swapped after it was added, between the task's look and its reading.
        media::Converter converter;
        ConverterRun run(converter);
        const int task = converter.AddTask(named);
        ASSERT_GE(task, 0);
        const std::string output = dir.filePath("copy.wav").toStdString();
        ASSERT_TRUE(converter.SetOutputFile(task, output, recordOf(3000)));
        swapped = swapAtCheck();
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(run.waitForEnd());
        media::setInputCheckedHook({});
        EXPECT_TRUE(*swapped);
        EXPECT_TRUE(run.ends().at(0).Finished) << run.ends().at(0).ExceptionMsg;
        media::Probe copy;
        ASSERT_TRUE(copy.LoadFile(output)) << copy.LastErrMsg();
        EXPECT_NEAR(copy.FileStreamInfo().Duration / 1e6, 1.0, 0.05);
    }
}
