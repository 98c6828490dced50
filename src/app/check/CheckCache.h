#pragma once
// Start-up checks the whole content folder once per content and program: a pass is kept
// as a record in the cache directory, named by a hash of every file under the content dir
// (relative path and bytes) and of the program file itself (size and time), so any change
// to either checks again. Faults are never kept: broken content is checked and reported on
// every start. On a pass the library is given every scene and template as it was hashed,
// and builds them without checking them again; content read any other way (a file that
// was not there, text added later) is checked when it is loaded.
#include <string>
#include <vector>

namespace pr {

class ContentLibrary;

// The content's faults, as ContentLibrary::CheckAll gives them; `cacheDir` empty: no cache.
std::vector<std::string> CheckContentCached(ContentLibrary& content, const std::string& cacheDir);

// Where start-up keeps its check records (beside the navmesh cache); empty when unknown.
std::string ResolveCheckCacheDir();

}  // namespace pr
