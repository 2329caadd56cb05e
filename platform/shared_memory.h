#pragma once
#include <cstddef>
#include <string>

// Named shared memory between our processes: a file mapped by each of them, in the
// user's private runtime folder (runtime_folder.h), where no other user can create the
// name first. The file is readable and writable by its owner alone, and it lives as long
// as one process holds it: the last holder to close it removes it, and a holder that
// finds itself alone (the others died without closing) starts from zeros.
// ORVALINTA_SHM_TAG, when set, is appended to every name so parallel test runs do not
// meet.
namespace platform {

struct SharedBlockHandle {
  int fd = -1;
  std::size_t size = 0;
  std::string name;  // the file's path, for the removal by the last holder
  bool valid() const { return fd >= 0; }
};

// The block's name, e.g. "/Orvalinta_TV.1000", which also names what goes with it.
std::string shared_block_name(const char* name);
// Where the block lies: that name in the runtime folder; empty without one.
std::string shared_block_path(const char* name);

// Opens the block of that name, or else creates it zero-filled with the given size.
// An invalid handle, said on standard error, when neither works: no private runtime
// folder, or a file there that is no plain file of ours closed to others.
SharedBlockHandle OpenSharedBlock(const char* name, std::size_t size);
// The whole block mapped for reading and writing, or null.
void* MapSharedBlock(const SharedBlockHandle& handle);
// Unmaps the view when it is not null and closes the handle when it is valid.
bool CloseSharedBlock(SharedBlockHandle& handle, void* view);

}  // namespace platform
