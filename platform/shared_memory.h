#pragma once
#include <cstddef>
#include <string>

// Named shared memory between our processes (POSIX shm). The name is made per user
// ("/NAME.<uid>"), the object is readable and writable by its owner alone, and it lives
// as long as one process holds it: the last holder to close it removes the name, and a
// holder that finds itself alone (the others died without closing) starts from zeros.
// ORVALINTA_SHM_TAG, when set, is appended to every name so parallel test runs do not
// meet.
namespace platform {

struct SharedBlockHandle {
  int fd = -1;
  std::size_t size = 0;
  std::string name;  // the full shm name, for the removal by the last holder
  bool valid() const { return fd >= 0; }
};

// The shm object name for a block name, e.g. "/Orvalinta_TV.1000".
std::string shared_block_name(const char* name);

// Opens the block of that name, or else creates it zero-filled with the given size.
// An invalid handle when neither works, or when an object of that name belongs to
// another user or is open to others.
SharedBlockHandle OpenSharedBlock(const char* name, std::size_t size);
// The whole block mapped for reading and writing, or null.
void* MapSharedBlock(const SharedBlockHandle& handle);
// Unmaps the view when it is not null and closes the handle when it is valid.
bool CloseSharedBlock(SharedBlockHandle& handle, void* view);

}  // namespace platform
