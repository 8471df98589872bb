#pragma once

#include <QString>

#include <functional>

// The window's side of the one output-name rule (media/output/OutputName.h): the same functions
// over QString, converted to the bytes of the file system at this edge.

namespace talwyn::joblist::OutputNaming {

// The input's file name with its extension replaced by ext.
QString withExtension(const QString& fileName, const QString& ext);

// folder + "/" + the input's file name with the extension ext.
QString outputPath(const QString& inputPath, const QString& folder, const QString& ext);

// Whether the name is one of the "_1", "_2", … variants of the other (same extension), as
// uniquePath makes them.
bool isVariant(const QString& name, const QString& of);

// Whether anything stands at the path: a file, a folder, or a link, also one that leads nowhere.
bool occupied(const QString& path);

// The path itself when overwriting or when it is free; else stem_1.ext, stem_2.ext, … the first
// that is not taken. Each is shortened to what the folder's file system takes, as the engine
// shortens it, so that the name shown is the name written.
QString uniquePath(const QString& path, bool overwrite,
                   const std::function<bool(const QString&)>& taken);

}  // namespace talwyn::joblist::OutputNaming
