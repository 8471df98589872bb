/*
 * Copies a file's text tags into an output container: fileTags collects lower-cased keys from the
 * container's dictionary and then from the chosen audio stream's, keeping the first value of each
 * name. writeTags then sets each pair on the output, and for Ogg, Opus and FLAC it splits a
 * "track" or "disc" value of the form "3/12" into two fields.
 */
#include "media/input/FileTags.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <set>

namespace talwyn::media {
namespace {

bool describesEncoding(const std::string& key) {
    static const std::set<std::string> technical = {"encoder",
                                                    "major_brand",
                                                    "minor_version",
                                                    "compatible_brands",
                                                    "handler_name",
                                                    "vendor_id",
                                                    "language",
                                                    "itunsmpb",
                                                    "itunnorm",
                                                    "duration",
                                                    "encoder_options",
                                                    "tlen",
                                                    "metadata_block_picture"};
    return technical.count(key) != 0;
}

void gather(const AVDictionary* dictionary, TagList& tags) {
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // steps through the dictionary in order.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = entry->key;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        // Keys are compared after lower-casing, so the technical set must hold lower-case names;
        // entries with no value or an empty one are dropped.
        if (describesEncoding(key) || !entry->value || !*entry->value) {
            continue;
        }
        // The first value of a name wins: the container's tags are gathered before the stream's,
        // so they take precedence.
        const bool known = std::any_of(tags.begin(), tags.end(),
                                       [&](const auto& tag) { return tag.first == key; });
        if (!known) {
            tags.emplace_back(key, entry->value);
        }
    }
}

}  // namespace

TagList fileTags(const AVFormatContext& input, int audioStream) {
    TagList tags;
    gather(input.metadata, tags);
    // A negative or out-of-range index means only the container's tags are gathered.
    if (audioStream >= 0 && unsigned(audioStream) < input.nb_streams) {
        gather(input.streams[audioStream]->metadata, tags);  // Ogg keeps its comments here
    }
    return tags;
}

void writeTags(const TagList& tags, AVFormatContext& output, AVStream* audioStream) {
    const std::string muxer = output.oformat->name;
    const bool streamTags = muxer == "ogg" || muxer == "oga" || muxer == "opus";
    // Vorbis comments count a track and its total in fields of their own (TRACKNUMBER,
    // TRACKTOTAL); ID3 and MP4 keep "3/12" in one.
    const bool apart = streamTags || muxer == "flac";
    const auto set = [&](const std::string& key, const std::string& value) {
        av_dict_set(&output.metadata, key.c_str(), value.c_str(), 0);
        // For Ogg the tags go to the stream as well; the file-level copy is set in every case.
        if (streamTags && audioStream) {
            av_dict_set(&audioStream->metadata, key.c_str(), value.c_str(), 0);
        }
    };
    for (const auto& [key, value] : tags) {
        const size_t slash = value.find('/');
        // For example, track "3/12" becomes track=3 and tracktotal=12; a value with no slash is
        // written whole.
        if (apart && (key == "track" || key == "disc") && slash != std::string::npos) {
            set(key, value.substr(0, slash));
            set(key + "total", value.substr(slash + 1));
            continue;
        }
        set(key, value);
    }
}

}  // namespace talwyn::media
