#pragma once
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// Small helpers of the tests that drive real programs from outside.
namespace testkit {

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls cond every 50 ms until it holds or timeoutMs has passed; its last answer.
template <class Cond>
bool wait_until(Cond cond, int timeoutMs = 20000) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (cond()) return true;
    sleep_ms(50);
  }
  return cond();
}

// A program of the program folder the tests were built with.
inline std::string program_path(const char* name) {
  return std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/" + name;
}

}  // namespace testkit
