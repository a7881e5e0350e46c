// The program's one sound.
#pragma once

namespace base {

// 2000 Hz for 50 ms.
void beep();

}  // namespace base
