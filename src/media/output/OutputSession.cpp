#include "media/output/OutputSession.h"

#include "media/AvError.h"
#include "media/Logger.h"
#include "media/TaskControl.h"
#include "media/input/DeclaredSize.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <filesystem>

namespace talwyn::media {
namespace {
namespace fs = std::filesystem;

// The rate of a file that holds sound only (a cover picture aside), all of it at one rate; 0
// for any other file.
int soundOnlyRate(const AVFormatContext& output) {
    int rate = 0;
    for (unsigned i = 0; i < output.nb_streams; ++i) {
        const AVStream& stream = *output.streams[i];
        if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) {
            continue;
        }
        const int own = stream.codecpar->sample_rate;
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || own <= 0 ||
            (rate > 0 && own != rate)) {
            return 0;
        }
        rate = own;
    }
    return rate;
}

bool muxerHasOption(const AVOutputFormat& muxer, const char* name) {
    const AVClass* options = muxer.priv_class;
    return options && av_opt_find(&options, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}
}  // namespace

OutputSession::OutputSession(TaskControl& control, OutputNames& names, OutputNames::IsInput isInput,
                             StageHook stage, std::string logPrefix)
    : control_(control),
      names_(names),
      isInput_(std::move(isInput)),
      stage_(std::move(stage)),
      logPrefix_(std::move(logPrefix)) {}

OutputSession::~OutputSession() {
    out_.reset();  // the muxer lets go of the file before it is removed
    if (!claimed_.empty()) {
        names_.release(claimed_);
    }
    if (committed_) {
        temporary_.close();
    } else {
        temporary_.remove();
    }
}

bool OutputSession::stopped() {
    result_.failed = false;
    result_.kind = ErrorKind::None;
    result_.message = "转换已停止";
    return false;
}

bool OutputSession::fail(ErrorKind kind, const std::string& message) {
    // Whatever goes wrong once the user has stopped is the stop's doing: the libraries' calls
    // under way fail as they are interrupted.
    if (control_.stopRequested()) {
        return stopped();
    }
    result_.failed = true;
    result_.kind = kind;
    result_.message = message;
    return false;
}

void OutputSession::reach(TaskStage stage) const {
    if (stage_) {
        stage_(stage);
    }
}

bool OutputSession::create(const std::string& finalPath, bool overwrite,
                           const AVOutputFormat* muxer, const AVIOInterruptCB& interrupt,
                           const std::string& root) {
    overwrite_ = overwrite;
    interrupt_ = interrupt;
    wanted_ = finalPath;
    // The name is taken now, when the task starts: free on disk, of no other task or run, no
    // input.
    const std::string parent = fs::path(finalPath).parent_path().string();
    std::string claimError;
    if (!folder_.open(parent.empty() ? "." : parent, root, claimError)) {
        return fail(ErrorKind::OutputUnwritable, claimError);
    }
    claimed_ = names_.claim(finalPath, overwrite, isInput_, &claimError, &folder_);
    result_.outputFile = claimed_;
    if (claimed_.empty()) {
        return fail(ErrorKind::OutputUnwritable, claimError);
    }
    if (fs::path(claimed_).filename().string().size() <
        fs::path(finalPath).filename().string().size()) {
        Logger::log(4, logPrefix_ + "输出文件名超出文件系统的长度限制，已缩短为 " +
                           fs::path(claimed_).filename().string());
    }
    std::string temporaryError;
    temporary_ = temporaryFileIn(folder_, temporaryError);
    if (temporary_.path().empty()) {
        return fail(ErrorKind::OutputUnwritable,
                    "无法写入输出文件夹 " + folder_.path() + ": " + temporaryError);
    }
    AVFormatContext* raw = nullptr;
    if (const int status =
            avformat_alloc_output_context2(&raw, muxer, nullptr, temporary_.path().c_str());
        status < 0) {
        return fail(ErrorKind::Settings, "无法建立输出文件: " + avErrorText(status));
    }
    out_.reset(raw);
    out_->interrupt_callback = interrupt_;
    return true;
}

bool OutputSession::writeHeader(const MuxerSettings& settings) {
    if (!(out_->oformat->flags & AVFMT_NOFILE)) {
        // Through the file held, not its name: the folder may have been swapped meanwhile.
        if (const int status = avio_open2(&out_->pb, temporary_.descriptorPath().c_str(),
                                          AVIO_FLAG_WRITE, &interrupt_, nullptr);
            status < 0) {
            return fail(ErrorKind::OutputUnwritable, "无法写入输出文件夹 " +
                                                         fs::path(claimed_).parent_path().string() +
                                                         ": " + avErrorText(status));
        }
    }
    AVDictionary* options = nullptr;
    const std::string name = out_->oformat->name;
    if (name == "aiff") {
        av_dict_set(&options, "write_id3v2", "1", 0);  // its own chunks hold four tags only
    }
    if (name == "wav") {
        av_dict_set(&options, "rf64", "auto", 0);  // past 4 GiB the header becomes RF64
    }
    // The edit list that hides the encoder's priming and end padding is written in the movie's
    // time scale: at its default of milliseconds it ends up to a millisecond away from the last
    // real sample, cutting real samples or keeping padding. At the sound's own rate it ends on it.
    if (const int rate = soundOnlyRate(*out_);
        rate > 0 && muxerHasOption(*out_->oformat, "movie_timescale")) {
        av_dict_set_int(&options, "movie_timescale", rate, 0);
    }
    if (settings.packetSize > 0) {
        av_dict_set_int(&options, "packetsize", settings.packetSize, 0);
    }
    if (settings.muxRate > 0) {
        av_dict_set_int(&options, "muxrate", settings.muxRate, 0);
    }
    if (settings.preload >= 0) {
        av_dict_set_int(&options, "preload", int64_t(settings.preload * AV_TIME_BASE), 0);
    }
    reach(TaskStage::Header);
    const int status = avformat_write_header(out_.get(), &options);
    av_dict_free(&options);
    if (status < 0) {
        return fail(ErrorKind::OutputUnwritable, "无法写入输出文件头: " + avErrorText(status));
    }
    return true;
}

bool OutputSession::writeTrailer() {
    reach(TaskStage::Trailer);
    if (const int status = av_write_trailer(out_.get()); status < 0) {
        return fail(ErrorKind::OutputUnwritable, "无法完成输出文件: " + avErrorText(status));
    }
    return true;
}

int64_t OutputSession::bytesWritten() const {
    return out_ && out_->pb ? std::max(avio_tell(out_->pb), avio_size(out_->pb)) : 0;
}

bool OutputSession::close() {
    if (out_->pb && !(out_->oformat->flags & AVFMT_NOFILE)) {
        if (const int status = avio_closep(&out_->pb); status < 0) {
            return fail(ErrorKind::OutputUnwritable, "无法写完输出文件: " + avErrorText(status));
        }
    }
    // A container whose header cannot tell its size is a broken file, however well it was written.
    if (const std::string problem = headerProblemOf(temporary_.descriptorPath());
        !problem.empty()) {
        return fail(ErrorKind::OutputUnwritable, problem);
    }
    return true;
}

bool OutputSession::commit(const std::string& named) {
    reach(TaskStage::Commit);
    if (control_.stopRequested()) {
        return stopped();  // the user stopped before the file took its name: it is not kept
    }
    if (!folder_.stillAtItsPath()) {
        // Named now, the file would be in a folder that is no longer where the user looks, or
        // the name would lead into another one: it is not kept, and nothing of it is left.
        return fail(ErrorKind::OutputUnwritable,
                    "输出文件夹 " + folder_.path() + " 在转换期间被移走或替换，输出文件没有保留");
    }
    std::string error;
    if (named != wanted_) {
        // The name the file ends with is claimed as the one it started with was: free on disk,
        // of no other task or run, no input.
        const std::string other = names_.claim(named, overwrite_, isInput_, &error, &folder_);
        if (other.empty()) {
            return fail(ErrorKind::OutputUnwritable, error);
        }
        names_.release(claimed_);
        claimed_ = other;
    }
    const std::string kept =
        commitOutput(temporary_, claimed_, overwrite_, names_, isInput_, error);
    if (kept.empty()) {
        return fail(ErrorKind::OutputUnwritable, error);
    }
    result_.outputFile = kept;
    claimed_ = kept;
    committed_ = true;
    return true;
}

}  // namespace talwyn::media
