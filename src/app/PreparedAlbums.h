#pragma once

#include "media/album/AlbumReader.h"
#include "media/album/SheetFolders.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The albums an add command's files belong to, read by its probing threads ahead of the window:
// a sheet's tracks (each image probed), or the album of an image with a sheet beside it or inside
// it. The window takes each file's album on its own thread without reading a sheet or a file.

namespace talwyn::app {

class PreparedAlbums {
  public:
    static PreparedAlbums& shared();

    // Reads the album of the file, a sheet or an image, on the calling thread; a file of another
    // kind has none. Nothing is kept when abandon is set meanwhile.
    void prepare(const std::string& path, const std::atomic<bool>* abandon);
    // The album of the file as prepared (and forgotten here), or read now when it was not.
    // Empty (no tracks, no error) when the file is no album.
    std::shared_ptr<const media::Album> take(const std::string& path);
    // Sheets may have come or gone since the last add: folders are looked through again.
    void forgetFolders() { folders_.forget(); }

  private:
    std::shared_ptr<const media::Album> read(const std::string& path,
                                             const std::atomic<bool>* abandon);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const media::Album>> albums_;
    media::SheetFolders folders_;
};

}  // namespace talwyn::app
