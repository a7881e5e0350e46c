// Constant initialisation of a module's state: the start then writes none of its pages,
// where GCC would otherwise build some such globals at run time, one page fault per
// page written. Clang cannot evaluate the default constructor of libstdc++ 12's
// std::string at compile time; there the globals are built as before.
#pragma once

#if defined(__clang__)
#define CONSTANT_INIT
#else
#define CONSTANT_INIT constinit
#endif
