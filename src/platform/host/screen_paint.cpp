// A whole screen in one pass: clear in the base style, then the cells that differ.
#include "platform/host/screen_paint.h"

#include <curses.h>
#include <term.h>

namespace host {
namespace {

// A style as the terminal has it, with its colours possibly unknown (-1).
struct TerminalStyle {
    int attributes = -1, foreground = -1, background = -1;
};

const std::string& colour_text(const std::string& cap, std::string* cache, int colour) {
    std::string& text = cache[colour];
    if (text.empty()) {
        const char* formatted = tiparm(cap.c_str(), colour);
        if (formatted != nullptr) text = formatted;
    }
    return text;
}

bool attributes_available(const PaintCapabilities& caps, std::uint8_t attributes) {
    return (!(attributes & PAINT_BOLD) || !caps.bold.empty()) && (!(attributes & PAINT_BLINK) || !caps.blink.empty()) &&
           (!(attributes & PAINT_REVERSE) || !caps.reverse.empty()) &&
           (!(attributes & PAINT_UNDERLINE) || !caps.underline.empty());
}

// The bytes from the terminal's style now to style: attributes turned on alone are
// added; one turned off starts from sgr0 (which may reset the colours too, so both are
// sent again); a change of colour alone sends that colour alone.
bool change_style(const PaintCapabilities& caps, PaintColours& colours, TerminalStyle& now, PaintStyle style,
                  std::string& out) {
    if (now.attributes != style.attributes) {
        if (!attributes_available(caps, style.attributes)) return false;
        int adding = style.attributes;
        if (now.attributes < 0 || (now.attributes & ~style.attributes) != 0) {
            out += caps.sgr0;
            now = {0, -1, -1};
        } else {
            adding &= ~now.attributes;
        }
        if (adding & PAINT_BOLD) out += caps.bold;
        if (adding & PAINT_BLINK) out += caps.blink;
        if (adding & PAINT_REVERSE) out += caps.reverse;
        if (adding & PAINT_UNDERLINE) out += caps.underline;
        now.attributes = style.attributes;
    }
    if (now.foreground != style.foreground) {
        const std::string& text = colour_text(caps.setaf, colours.foreground, style.foreground);
        if (text.empty()) return false;
        out += text;
        now.foreground = style.foreground;
    }
    if (now.background != style.background) {
        const std::string& text = colour_text(caps.setab, colours.background, style.background);
        if (text.empty()) return false;
        out += text;
        now.background = style.background;
    }
    return true;
}

bool is_blank(const PaintCell& cell, PaintStyle base) {
    return cell.length == 1 && cell.text[0] == ' ' && cell.style == base;
}

}  // namespace

bool paint_screen(const PaintCapabilities& caps, PaintColours& colours, const PaintCell* cells, int row_count,
                  int column_count, PaintStyle base, int end_row, int end_column, std::string& out,
                  PaintStyle& end_style) {
    if (caps.sgr0.empty() || caps.setaf.empty() || caps.setab.empty() || caps.clear.empty() || row_count < 1 ||
        column_count < 1)
        return false;
    const std::size_t kept = out.size();
    auto fail = [&] {
        out.resize(kept);
        return false;
    };
    TerminalStyle now;
    if (!change_style(caps, colours, now, base, out)) return fail();
    out += caps.clear;
    // Without back-colour erase the clear leaves the terminal's own background, so that
    // every cell is written.
    const bool skip_blanks = caps.back_colour_erase;
    int row_now = 0, column_now = 0;  // -1: not known (after writing the last column)
    PaintStyle style_now = base;
    std::string move;
    for (int row = 0; row < row_count; ++row) {
        const PaintCell* line = cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(column_count);
        int last = column_count - 1;
        if (skip_blanks) {
            while (last >= 0 && is_blank(line[last], base)) --last;
        }
        for (int column = 0; column <= last; ++column) {
            const PaintCell& cell = line[column];
            if (skip_blanks && is_blank(cell, base)) continue;
            if (row == row_count - 1 && column == column_count - 1 && !caps.newline_glitch) return fail();
            if (row_now != row || column_now != column) {
                // A short run of blanks is written over in the base style, where that is
                // no longer than a move (two blanks always are: no move is shorter);
                // otherwise the cursor moves.
                const int gap = column - column_now;
                const bool blanks = row_now == row && gap > 0 && gap <= 4 && style_now == base;
                bool over = blanks && gap <= 2;
                if (!over) {
                    if (!cursor_move(caps.moves, row_now, column_now, row, column, move)) {
                        if (!blanks) return fail();
                        over = true;
                    } else {
                        over = blanks && static_cast<int>(move.size()) >= gap;
                    }
                }
                if (over) {
                    out.append(static_cast<std::size_t>(gap), ' ');
                } else {
                    if (!caps.move_in_style && now.attributes > 0) {
                        out += caps.sgr0;
                        now = {0, -1, -1};
                    }
                    out += move;
                }
            }
            if (!change_style(caps, colours, now, cell.style, out)) return fail();
            style_now = cell.style;
            out.append(cell.text, cell.length);
            column_now = column + 1;
            row_now = row;
            if (column_now == column_count) row_now = column_now = -1;
        }
    }
    if (row_now != end_row || column_now != end_column) {
        if (!cursor_move(caps.moves, row_now, column_now, end_row, end_column, move)) return fail();
        if (!caps.move_in_style && now.attributes > 0) {
            out += caps.sgr0;
            now = {0, -1, -1};
            style_now = {};
            if (!change_style(caps, colours, now, base, out)) return fail();
            style_now = base;
        }
        out += move;
    }
    end_style = style_now;
    return true;
}

}  // namespace host
