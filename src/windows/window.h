// The window object behind every framed box: layout, open, close, and its errors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace win {

struct window_record {
    int kind = 0;
    int left = 0;
    int top = 0;
    int rows = 0;
    int frame_attr = 0;
    unsigned colour = 0;      // > 255: 0x100 + colour scheme entry
    int text_attr = 0;
    int bar_attr = 0;
    int frame = 0;
    int width = 0;
    int lines = 0;
    int line_width = 0;
    std::uint8_t* save_buffer = nullptr;
    int current = 0;
    int saved_column = 0, saved_row = 0;
    int saved_attr = 0;
};

constexpr int WIN_OPEN = 1;
constexpr int WIN_LAYOUT = 3;
constexpr int WIN_CLOSE = 30;
constexpr int WIN_CLOSE_KEEP = 31;

struct Windows {
    bool detected = false;  // the first window_op detects the display
    // Where save buffers come from; nullptr means no memory.
    void* (*allocate_save_buffer)(std::size_t size) = std::malloc;
};
extern Windows windows;

// The window object as at program entry.
void reset_windows();

// code <= 0: video detection with mask -code; else the operation on record.
// Returns 0 done, 2 too wide, 3 no memory (open), or the masked video class.
int window_op(int code, window_record& record, const char* title, const char* text);

// Shows a window-object error on row 12 and waits for a key.
void window_error(const char* text);

}  // namespace win
