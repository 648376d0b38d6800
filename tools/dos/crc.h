// The checks the DOS archivers store: CRC-16 (ARC, ZOO; the reflected
// polynomial A001h, starting from 0) and CRC-32 (ARJ; the one ZIP uses).
#pragma once

#include <cstddef>
#include <cstdint>

uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t n);
// Pass 0 to start; the value returned is the finished CRC-32 of all so far.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n);
