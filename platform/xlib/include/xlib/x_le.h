// Little-endian numbers of explicit width in byte buffers: the one set of
// readers and writers every file format of the system uses.
#pragma once
#include <stdint.h>
#include <string.h>

static inline uint16_t x_le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint32_t x_le32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline uint64_t x_le64(const uint8_t* p) { return (uint64_t)x_le32(p) | ((uint64_t)x_le32(p + 4) << 32); }
// IEEE 754 doubles are stored as the little-endian bytes of their bits.
static inline double x_le_f64(const uint8_t* p) {
  uint64_t u = x_le64(p);
  double d;
  memcpy(&d, &u, 8);
  return d;
}

static inline void x_put_le16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static inline void x_put_le32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
static inline void x_put_le64(uint8_t* p, uint64_t v) {
  x_put_le32(p, (uint32_t)v);
  x_put_le32(p + 4, (uint32_t)(v >> 32));
}
