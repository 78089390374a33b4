/*
 * Holds the storage of the capture buffer, zeroed before any code runs.
 */
#include "capture_buffer.h"

std::array<std::uint8_t, CaptureBufferSize> CaptureBuffer{};
