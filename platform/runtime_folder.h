#pragma once
#include <string>

// The per-user folder for our locks and message sockets: "orvalinta" in
// $XDG_RUNTIME_DIR when that is set and belongs to us, else "orvalinta-<uid>" in the
// temporary folder (%TEMP% rules of folders.h), else, when that name is taken by
// something not ours, "orvalinta-<uid>" in ~/.cache. It is created with mode 0700 and
// used only when it is a real folder owned by this user and closed to everyone else, so
// no other user can place, read or replace anything in it.
namespace platform {

// The folder, created when missing; empty when no safe folder can be had.
std::string runtime_folder();

// Creates path (one level) with mode 0700 when missing and checks that it is a folder
// (not a link) owned by this user with no access for group or others; true when so.
bool ensure_private_folder(const std::string& path);

}  // namespace platform
