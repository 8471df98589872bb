#include "media/input/InputFile.h"

#include "media/AvError.h"
#include "media/input/DeclaredSize.h"
#include "media/input/InputCheckedHook.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace talwyn::media {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> limitMilliseconds{20'000};

// What an opening answers to while it runs: the caller's interrupt and the clock.
struct OpeningGuard {
    AVIOInterruptCB outer{};
    Clock::time_point until;
    bool timedOut = false;

    static int check(void* opaque) {
        auto* guard = static_cast<OpeningGuard*>(opaque);
        if (guard->outer.callback && guard->outer.callback(guard->outer.opaque)) {
            return 1;
        }
        if (Clock::now() > guard->until) {
            guard->timedOut = true;
            return 1;
        }
        return 0;
    }
};

// Formats whose content names other files or addresses to read.
bool isReferenceFormat(const char* name) {
    static const char* const refused[] = {
        "hls", "applehttp", "concat", "dash", "sdp", "rtsp", "rtp", "imf", "webm_dash_manifest"};
    for (const char* format : refused) {
        if (std::strcmp(name, format) == 0) {
            return true;
        }
    }
    return false;
}

// Every demuxer but those: a format that is not on the list is never even tried, so a list of
// references is not read at all.
const std::string& allowedFormats() {
    static const std::string list = [] {
        std::string names;
        void* state = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
            if (!isReferenceFormat(format->name)) {
                if (!names.empty()) {
                    names += ',';
                }
                names += format->name;
            }
        }
        return names;
    }();
    return list;
}

// The file as it was checked, read through its descriptor: a name swapped afterwards for a pipe or
// a link to another file is never followed. It may be read only up to a limit: a WAV or AIFF whose
// data is followed by a long run of zeros (a recorder's preallocation) ends where the zeros begin.
// Left to themselves the demuxers walk the zeros for more chunks 8 bytes at a time, in the header
// and again at the end of the data, which for a gigabyte of them takes minutes.
class LimitedFile {
  public:
    // Takes the descriptor; limit -1: the file's end, as it is when asked (a file still being
    // written grows). Reads answer to the interrupt the context has at the time.
    static AVIOContext* open(int fd, int64_t limit, AVFormatContext* owner) {
        auto* file = new LimitedFile(fd, limit, owner);
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        AVIOContext* io = buffer
                              ? avio_alloc_context(buffer, kBufferSize, 0, file, &LimitedFile::read,
                                                   nullptr, &LimitedFile::seek)
                              : nullptr;
        if (!io) {
            av_free(buffer);
            delete file;
        }
        return io;
    }
    static void close(AVIOContext* io) {
        if (io) {
            delete static_cast<LimitedFile*>(io->opaque);
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
    static const LimitedFile& of(const AVIOContext& io) {
        return *static_cast<const LimitedFile*>(io.opaque);
    }
    int descriptor() const { return fd_; }
    int64_t limit() const { return limit_; }

  private:
    static constexpr int kBufferSize = 64 * 1024;
    LimitedFile(int fd, int64_t limit, AVFormatContext* owner)
        : fd_(fd), limit_(limit), owner_(owner) {}
    ~LimitedFile() { ::close(fd_); }

    int64_t end() const {
        if (limit_ >= 0) {
            return limit_;
        }
        struct stat status {};
        return ::fstat(fd_, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    static int read(void* opaque, uint8_t* into, int size) {
        auto* file = static_cast<LimitedFile*>(opaque);
        if (const AVIOInterruptCB& interrupt = file->owner_->interrupt_callback;
            interrupt.callback && interrupt.callback(interrupt.opaque)) {
            return AVERROR_EXIT;
        }
        const int64_t wanted =
            file->limit_ >= 0 ? std::min<int64_t>(size, file->limit_ - file->position_) : size;
        if (wanted <= 0) {
            return AVERROR_EOF;
        }
        const ssize_t got = ::pread(file->fd_, into, size_t(wanted), off_t(file->position_));
        if (got < 0) {
            return AVERROR(errno);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        file->position_ += got;
        return int(got);
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* file = static_cast<LimitedFile*>(opaque);
        int64_t target = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return file->end();
            case SEEK_SET:
                target = offset;
                break;
            case SEEK_CUR:
                target = file->position_ + offset;
                break;
            case SEEK_END: {
                const int64_t end = file->end();
                if (end < 0) {
                    return end;
                }
                target = end + offset;
                break;
            }
            default:
                return AVERROR(EINVAL);
        }
        if (target < 0) {
            return AVERROR(EINVAL);
        }
        file->position_ = file->limit_ >= 0 ? std::min(target, file->limit_) : target;
        return file->position_;
    }

    int fd_;
    int64_t limit_;
    AVFormatContext* owner_;  // the context opened on it, for its interrupt
    int64_t position_ = 0;
};

// The reader the context was opened on (and owns).
const LimitedFile& readerOf(const AVFormatContext& context) {
    return LimitedFile::of(*static_cast<const AVIOContext*>(context.opaque));
}

// Lets the demuxer open the file it was given and nothing else: the file as checked, never the
// name again.
int openOnlyTheFile(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                    AVDictionary** /*options*/) {
    if (!context->url || std::strcmp(url, context->url) != 0 || (flags & AVIO_FLAG_WRITE) ||
        !context->opaque) {
        return AVERROR(EPERM);
    }
    const LimitedFile& checked = readerOf(*context);
    const int fd = ::fcntl(checked.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return AVERROR(errno);
    }
    *pb = LimitedFile::open(fd, checked.limit(), context);
    return *pb ? 0 : AVERROR(ENOMEM);
}

void closeOnlyTheFile(AVFormatContext* /*context*/, AVIOContext* pb) {
    LimitedFile::close(pb);
}

// What the file's first bytes look like, by the demuxers' own probes.
const AVInputFormat* guessedFormat(int fd, const std::string& path) {
    std::vector<unsigned char> head(4096 + AVPROBE_PADDING_SIZE, 0);
    const ssize_t got = ::pread(fd, head.data(), 4096, 0);
    AVProbeData probe{};
    probe.filename = path.c_str();
    probe.buf = head.data();
    probe.buf_size = int(std::max<ssize_t>(got, 0));
    int score = 0;
    return av_probe_input_format3(&probe, 1, &score);
}

std::filesystem::file_type typeOf(const std::string& path) {
    std::error_code error;
    return std::filesystem::status(path, error).type();
}

// A pipe, socket or device, which a reader could wait on for ever.
bool isSpecial(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    return type == file_type::fifo || type == file_type::socket || type == file_type::character ||
           type == file_type::block;
}

std::string specialFileText(const std::string& path) {
    return "\"" + path + "\" 不是普通文件 (管道、套接字或设备)，已跳过";
}

}  // namespace

std::string notARegularFile(const std::string& path) {
    using std::filesystem::file_type;
    const file_type type = typeOf(path);
    if (type == file_type::regular) {
        return {};
    }
    // A path that cannot be looked at is as good as missing.
    return type == file_type::not_found || type == file_type::none ? "找不到文件 \"" + path + "\""
                                                                   : specialFileText(path);
}

namespace {

// What is known of a file before it is opened.
struct Known {
    const AVInputFormat* guessed = nullptr;  // from its first bytes, when no format is forced
    const AVInputFormat* forced = nullptr;
    int64_t zeroTail = -1;  // where the zeros that end it begin, or -1
};

// Takes the descriptor.
InputContextPtr openKnownFile(const std::string& path, int fd, const Known& known,
                              const AVIOInterruptCB* interrupt, std::string& error,
                              StreamInfo streams);

// The file opened once, and what it is looked at through that descriptor, so that what is read
// is what was checked; -1 with the reason otherwise.
int openChecked(const std::string& path, std::string& error) {
    // Looked at before it is opened as well: a device is never opened at all.
    if (isSpecial(typeOf(path))) {
        error = specialFileText(path);
        return -1;
    }
    // Not waiting for a writer should the name have become a pipe meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int why = errno;
        error = isSpecial(typeOf(path))
                    ? specialFileText(path)
                    : "无法读取文件 \"" + path + "\": " + avErrorText(AVERROR(why));
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool folder = S_ISDIR(status.st_mode);
        ::close(fd);
        error = folder ? "无法读取文件 \"" + path + "\": " + avErrorText(AVERROR(EISDIR))
                       : specialFileText(path);
        return -1;
    }
    inputChecked(path);
    return fd;
}

}  // namespace

InputContextPtr openInputFile(const std::string& path, const std::string& formatName,
                              const AVIOInterruptCB* interrupt, std::string& error,
                              StreamInfo streams) {
    Known known;
    if (!formatName.empty() && !(known.forced = av_find_input_format(formatName.c_str()))) {
        error = "不认识的输入格式 \"" + formatName + "\"";
        return nullptr;
    }
    const int fd = openChecked(path, error);
    if (fd < 0) {
        return nullptr;
    }
    if (!known.forced) {
        known.guessed = guessedFormat(fd, path);
        if (known.guessed && isReferenceFormat(known.guessed->name)) {
            ::close(fd);
            error = "\"" + path + "\" 是播放列表或引用其他文件的格式 (" + known.guessed->name +
                    ")，不能转换";
            return nullptr;
        }
    }
    known.zeroTail = declaredSizeOf(fd).zeroTail;
    return openKnownFile(path, fd, known, interrupt, error, streams);
}

bool cutAtZeros(const AVFormatContext& context) {
    return context.opaque && readerOf(context).limit() >= 0;
}

InputOrigin originOf(const AVFormatContext& context) {
    InputOrigin origin;
    origin.format = context.iformat;
    if (!context.opaque) {
        return origin;
    }
    const LimitedFile& reader = readerOf(context);
    origin.limit = reader.limit();
    const int fd = ::fcntl(reader.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        origin.descriptor = std::shared_ptr<const int>(new int(fd), [](const int* held) {
            ::close(*held);
            delete held;
        });
    }
    return origin;
}

InputContextPtr reopenInputFile(const std::string& path, const InputOrigin& origin,
                                const AVIOInterruptCB* interrupt, std::string& error) {
    // The very file the first context reads, whatever the name has become since.
    const int fd = origin.descriptor ? ::fcntl(*origin.descriptor, F_DUPFD_CLOEXEC, 0)
                                     : openChecked(path, error);
    if (fd < 0) {
        if (error.empty()) {
            error = "无法读取文件 \"" + path + "\": " + avErrorText(AVERROR(errno));
        }
        return nullptr;
    }
    Known known;
    known.forced = origin.format;
    known.zeroTail = origin.limit;
    return openKnownFile(path, fd, known, interrupt, error, StreamInfo::Skip);
}

namespace {

InputContextPtr openKnownFile(const std::string& path, int fd, const Known& known,
                              const AVIOInterruptCB* interrupt, std::string& error,
                              StreamInfo streams) {
    const AVInputFormat* guessed = known.guessed;
    const AVInputFormat* forced = known.forced;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        ::close(fd);
        error = "内存不足，无法打开 \"" + path + "\"";
        return nullptr;
    }
    OpeningGuard guard;
    if (interrupt) {
        guard.outer = *interrupt;
    }
    guard.until = Clock::now() + openingLimit();
    raw->interrupt_callback = {&OpeningGuard::check, &guard};
    raw->io_open = openOnlyTheFile;
    raw->io_close = closeOnlyTheFile;
    // The library reads the checked descriptor, not the name.
    raw->pb = LimitedFile::open(fd, known.zeroTail, raw);
    if (!raw->pb) {
        avformat_free_context(raw);
        error = "内存不足，无法打开 \"" + path + "\"";
        return nullptr;
    }
    raw->opaque = raw->pb;  // the reader is the context's to close
    raw->format_whitelist = av_strdup(allowedFormats().c_str());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    if (const AVInputFormat* format = forced ? forced : guessed;
        format && std::strcmp(format->name, "wav") == 0) {
        // A WAV file's PCM is checked for another codec inside it (MP3, S/PDIF) by every
        // demuxer's probe, again each time the data read doubles; its first few packets tell as
        // well as the default thousands, which for short files cost more than the rest of the
        // probe together.
        av_dict_set_int(&options, "max_probe_packets", 8, 0);
    }
    const auto gaveUp = [&](const std::string& otherwise) {
        if (guard.timedOut) {
            return "打开文件 \"" + path + "\" 超过 " +
                   std::to_string(openingLimit().count() / 1000.0).substr(0, 4) +
                   " 秒仍未完成，已放弃 (文件头可能已损坏)";
        }
        if (guard.outer.callback && guard.outer.callback(guard.outer.opaque)) {
            return "打开文件 \"" + path + "\" 时已取消";
        }
        return otherwise;
    };
    // "file:" makes every name a path: "concat:a|b" or "subfile,,…" are names like any other.
    const std::string url = "file:" + path;
    AVIOContext* ownReader = raw->pb;
    const int status = avformat_open_input(&raw, url.c_str(), forced, &options);
    av_dict_free(&options);
    if (status < 0) {  // the context is freed by the failed open, a reader of its own is not
        LimitedFile::close(ownReader);
        error = gaveUp(status == AVERROR(EACCES) || status == AVERROR(ENOENT) ||
                               status == AVERROR(EISDIR)
                           ? "无法读取文件 \"" + path + "\": " + avErrorText(status)
                           : "无法识别文件 \"" + path + "\" 的格式: " + avErrorText(status));
        return nullptr;
    }
    InputContextPtr context(raw);
    if (isReferenceFormat(context->iformat->name)) {
        error = "\"" + path + "\" 是播放列表或引用其他文件的格式 (" + context->iformat->name +
                ")，不能转换";
        return nullptr;
    }
    if (streams == StreamInfo::Read) {
        if (const int found = avformat_find_stream_info(context.get(), nullptr); found < 0) {
            error = gaveUp("无法读取文件 \"" + path + "\" 的媒体流: " + avErrorText(found));
            return nullptr;
        }
        if (guard.timedOut) {
            error = gaveUp({});
            return nullptr;
        }
    }
    context->interrupt_callback = interrupt ? *interrupt : AVIOInterruptCB{};
    return context;
}

}  // namespace

FileStamp fileStampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return {int64_t(status.st_size),
            int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

void InputContextDeleter::operator()(AVFormatContext* context) const {
    AVIOContext* ownReader = static_cast<AVIOContext*>(context->opaque);
    if (context->iformat) {
        avformat_close_input(&context);
    } else {
        avformat_free_context(context);
    }
    LimitedFile::close(ownReader);
}

std::chrono::milliseconds openingLimit() {
    return std::chrono::milliseconds(limitMilliseconds.load());
}

void setOpeningLimit(std::chrono::milliseconds limit) {
    limitMilliseconds = limit.count();
}

}  // namespace talwyn::media
