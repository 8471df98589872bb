#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The one rule for output names, used by the window, the command-line tool and the engine alike
// (each used to have its own, and they disagreed on the odd names). Names are bytes, taken as
// UTF-8 where a name has to be shortened.
//
// A name is split into stem and extension at its last dot, but the dots a name starts with belong
// to the stem: ".flac" is a hidden file without extension, not an empty name with one. So a
// hidden input stays a hidden output with its whole name (".flac" -> ".flac.wav"), a visible
// input never becomes a hidden output, and no output has an empty stem. The "_N" of a taken name
// goes between stem and extension: "clip_1.wav", ".flac_1.wav", and for a name that is all stem,
// such as ".wav", at its end: ".wav_1".

namespace talwyn::media {

struct NameParts {
    std::string stem;       // never empty for a non-empty name
    std::string extension;  // from the last dot, or empty
};

// The parts of a file name (no folder).
NameParts splitName(const std::string& fileName);

// A text (a track's title, say) made a file name's stem: the characters no file system of a
// disk people carry takes (/ \ : * ? " < > |) become "_", control characters are dropped, and
// spaces at either end and dots at its start (a hidden file) go; never empty.
std::string safeFileStem(const std::string& text);

// The input's file name with its extension replaced by ext (which carries its dot, or is empty).
// Dots the stem is left ending with are dropped, so that "song." and "song..mp3" give "song.wav"
// rather than "song..wav".
std::string withExtension(const std::string& fileName, const std::string& ext);

// folder + "/" + the input's file name with the extension ext.
std::string outputPathFor(const std::string& inputPath, const std::string& folder,
                          const std::string& ext);

// The path itself (n = 0) or its "_n" variant: "a/b.wav" -> "a/b_2.wav".
std::string nameVariant(const std::string& path, int n);
// The same, with the name's stem shortened at a character boundary so that the whole name,
// "_n" and extension kept, is at most nameMax bytes. Empty when even the extension and suffix
// do not fit.
std::string fittedVariant(const std::string& path, int n, size_t nameMax);
// How long a name the folder's file system takes (255 on the usual ones).
size_t longestNameIn(const std::string& folder);
// longestNameIn for the folder the path is in.
size_t longestNameFor(const std::string& path);

// Whether anything stands at the path: a file, a folder, or a link, also one that leads nowhere.
bool occupied(const std::string& path);

// What the name of an output that holds less than its input says: "x (不完整).wav".
inline constexpr char kIncompleteMark[] = " (不完整)";

// The name an output takes for how it ended: an incomplete one gets the mark before its
// extension (once: a name that has it already keeps it as it is); a whole one loses a mark that
// it did not get from its input's name, so that a file converted again whole is not called
// incomplete. The stem is shortened first where the mark would not fit the folder's names.
std::string outcomeName(const std::string& path, const std::string& inputPath, bool incomplete);

// How many of a name's variants are tried before a folder is taken to have no room for it.
inline constexpr int kMostVariants = 10000;

// The first of the path (fitted to its folder) and its fitted "_1", "_2", … variants that is not
// taken; the fitted path itself when overwriting. Empty when no variant fits or the first
// kMostVariants are all taken.
std::string firstFreeVariant(const std::string& path, bool overwrite,
                             const std::function<bool(const std::string&)>& taken);

}  // namespace talwyn::media
