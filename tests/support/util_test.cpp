/*
 * Checks the small helpers one at a time: case folding in Windows-1251, the smaller of two ints,
 * zeroed heap blocks, system error texts and thread start. Blocks and texts that the helpers
 * return are released here with std::free.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "support/util.h"

TEST(Util, LowerCp1251LowersCyrillicAndAsciiButNotYo) {
  // "ПРИВЕТ Radio 1, Ёж!" in Windows-1251
  char text[] = "\xcf\xd0\xc8\xc2\xc5\xd2 Radio 1, \xa8\xe6!";
  // Compares addresses, not text: the string is changed in place and the same pointer comes back.
  EXPECT_EQ(lower_cp1251(text), text);
  EXPECT_STREQ(text, "\xef\xf0\xe8\xe2\xe5\xf2 radio 1, \xa8\xe6!");
  // The ends of the ranges: 0xC0 and 0xDF move up by 0x20 to 0xE0 and 0xFF, while 0xBF just below
  // them and '@' and '[' around A-Z stay.
  char edges[] = "\xc0\xdf\xbf\xe0\xff@[";
  lower_cp1251(edges);
  EXPECT_STREQ(edges, "\xe0\xff\xbf\xe0\xff@[");
}

TEST(Util, MinIntAndZeroedBlocks) {
  EXPECT_EQ(min_int(5, 5), 5);
  EXPECT_EQ(min_int(-1, 3), -1);
  EXPECT_EQ(min_int(3, -1), -1);
  EXPECT_EQ(heap_alloc_zeroed(0), nullptr);
  auto* p = static_cast<unsigned char*>(heap_alloc_zeroed(4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) EXPECT_EQ(p[i], 0) << i;
  std::free(p);
}

TEST(Util, SystemErrorTextOfACodeAndOfTheLastError) {
  char* t = system_error_text(ENOENT);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(std::strstr(t, "No such file"), nullptr);
  std::free(t);
  errno = EACCES;
  // Code 0 stands for the current errno, so nothing may come between setting it and this call.
  t = system_error_text(0);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(std::strstr(t, "ermission"), nullptr);
  std::free(t);
}

TEST(Util, SpawnThreadRunsTheRoutineWithItsParameter) {
  // Static, so the captureless routine can reach it.
  static std::atomic<int> seen{0};
  int value = 42;
  ThreadHandle h = spawn_thread([](void* p) { seen = *static_cast<int*>(p); }, &value);
  EXPECT_NE(h, ThreadHandle{});
  // Waits at most 200 * 5 ms = 1 s.
  for (int i = 0; i < 200 && seen == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(seen.load(), 42);
}
