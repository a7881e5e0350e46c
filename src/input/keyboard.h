// The keyboard input layer: key pairs, the input cycle, the key time-out, F1.
#pragma once
#include <cstdint>

namespace input {

extern int key_ascii;
extern int key_scan;

int  get_key();
int  wait_key_timed();
bool read_input();
bool poll_input();
void set_key_timeout(int seconds, int quiet);
void clear_key_timeout();
void save_key_timeout();
void restore_key_timeout();

}  // namespace input
