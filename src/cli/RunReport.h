#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// One JSON object a line for every input of a run, written and flushed as each ends, so that the
// reports of many workers can be put together and checked:
// {"input","output","status","error","input_duration","output_duration","bytes","seconds",
//  "host","shard"}, and "input_base64"/"output_base64" with the name's bytes when the text cannot
// give them back (a name that is not UTF-8).

class QJsonObject;
class QString;

namespace talwyn::cli {

// A file's name goes in as text, for people and jq; one the text does not give back byte for
// byte (a name that is not UTF-8) also goes in as base64 under key + "_base64", so that every
// record still names its file exactly. An empty name is null.
void insertFileName(QJsonObject& object, const QString& key, const std::string& bytes);

class RunReport {
  public:
    struct Entry {
        std::string input, output;
        int track = -1;  // an album's track of the input (a sheet or an image); -1: none
        // With --loudness: what was measured and the gain used, or why none was.
        std::string loudness;
        double gainDb = 0;
        bool ceilingHeld = false;
        std::string status;  // converted, skipped, refused or failed
        std::string error;
        double inputDuration = -1, outputDuration = -1;  // seconds; -1: unknown
        int64_t bytes = -1;
        double seconds = 0;
    };

    RunReport() = default;
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;
    ~RunReport();

    // Appends to the file (made when missing); false with a reason.
    bool open(const std::string& path, const std::string& shard, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    // After a line could not be written nothing more is: a line after a torn one would be
    // misread.
    void write(const Entry& entry);
    // Closes the file; false, with the reason, when a line or the close itself failed. Every
    // record the run made must be in the report, or the run has failed.
    bool close(std::string& error);

  private:
    void fail(const std::string& reason);

    std::FILE* file_ = nullptr;
    std::string path_, host_, shard_;
    std::string failure_;
};

}  // namespace talwyn::cli
