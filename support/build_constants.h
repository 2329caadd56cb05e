#pragma once
#include <cstdint>

// Fixed values of this build, shared by the programs that need the same ones.
namespace build {

// Switches on the player's diagnostic message boxes when given as its first argument.
inline constexpr const char kDebugWord[] = "vexolantri";
// Appended to the machine id before hashing in station-service requests (13 letters).
inline constexpr const char kSubmissionSalt[] = "quarmelintosh";
// XOR key mixed with the file offset when "stations.usr" is scrambled.
inline constexpr std::uint8_t kUserStationKey = 0x5A;
// Masks that the station list service applies to the fields of "stations.dat".
inline constexpr std::uint32_t kStationIdMask = 0x5EC7A1B3u;
inline constexpr std::uint8_t kBitrateMask = 0x6Cu;
inline constexpr std::uint16_t kCountryMask = 0x3A95u;
inline constexpr std::uint16_t kGenreMask = 0x71C4u;

}  // namespace build
