#pragma once

// Text of a fixed-point field: exactly `width` characters, right-aligned, with
// `decimals` digits after the point, written into out[0] .. out[width - 1]
// (no terminator). The value is rounded to `decimals` decimals, keeping at most
// 9 significant digits; beyond them zeros are shown. A value exactly halfway
// between two results goes to the even digit when the decimal expansion shows
// the halfway point exactly, and up otherwise (so 0.25 and 12.25 go down, 42.25
// goes up). Digits are produced in IEEE double arithmetic, one step at a time,
// so every platform gives the same text.
//   fixed_field_text(42.25f, 15, 1)          -> "           42.3"
//   fixed_field_text(0.25f, 15, 1)           -> "            0.2"
//   fixed_field_text(1234.56f, 15, 1)        -> "         1234.6"
//   fixed_field_text(123456789.0f, 15, 1)    -> "    123456792.0"   (the stored value)
//   fixed_field_text(1e12f, 15, 1)           -> " 999999996000.0"   (9 digits, then zeros)
//
// Sign: a minus only when a shown digit is not zero; zero has no sign either.
//   fixed_field_text(-0.06f, 15, 1)          -> "           -0.1"
//   fixed_field_text(-0.04f, 15, 1)          -> "            0.0"
//   fixed_field_text(-0.0f, 15, 1)           -> "            0.0"
//
// Infinity and not-a-number are written from the left, a minus before them when
// the sign bit is set:
//   fixed_field_text(+inf, 15, 1)            -> "Inf            "
//   fixed_field_text(-inf, 15, 1)            -> "-Inf           "
//   fixed_field_text(nan, 15, 1)             -> "NaN            "
//
// Narrow fields drop the "0" before the point when there is no room for it; a
// text that still does not fit becomes `width` asterisks:
//   fixed_field_text(0.5f, 4, 1)             -> " 0.5"
//   fixed_field_text(9.99f, 4, 1)            -> "10.0"
//   fixed_field_text(-0.5f, 3, 1)            -> "-.5"
//   fixed_field_text(0.5f, 2, 1)             -> ".5"
//   fixed_field_text(1e14f, 15, 1)           -> "***************"
//   fixed_field_text(-inf, 3, 1)             -> "***"
//
// Needs 1 <= width (a record's width, a few hundred columns at most) and
// 0 <= decimals; a width below 1 writes nothing, negative decimals give
// asterisks. Does not allocate.
void fixed_field_text(float x, int width, int decimals, char* out);

// The same text, into a field that already holds `width` blanks (a compiled
// run's hole): where the text leaves blanks, they need not be written again.
void fixed_field_text_over_blanks(float x, int width, int decimals, char* out);
