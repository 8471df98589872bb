#pragma once

#include "conversion/TaskBuilder.h"

#include <string>
#include <vector>

// Album gain: the files of one folder, and the tracks of one album image, measured as one
// programme and given one gain. The window and the command-line tool group their tasks here.

namespace talwyn::conversion {

// What ties a file to its album: the sheet of an album's track, else the file's folder.
std::string AlbumKey(const std::string& input, const std::string& sheet);

// The requests of one key (one per request; empty: not grouped) share one loudness group, its
// members in the requests' order.
void ShareAlbumLoudness(std::vector<TaskRequest>& requests, const std::vector<std::string>& keys);

}  // namespace talwyn::conversion
