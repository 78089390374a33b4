#pragma once
// Counts every allocation made through operator new in a benchmark that links
// allocation_counter.cpp, so that a benchmark can report allocations per frame.

long allocationCount();
