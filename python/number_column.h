#pragma once
#include <pybind11/numpy.h>

#include <cstdint>
#include <cstring>
#include <string>

// A one-dimensional NumPy array of numbers read in place, one value at a
// time, as a double: no copy of the whole array is made, whatever its
// stride (0 for one value given for every site) or which of the types below
// it holds. A value reads as NumPy's astype(float64) gives it.
//   float32 2.5f -> 2.5,  int64 3 -> 3.0,  int64 2^53 + 1 -> 2^53 (nearest)
class number_column {
 public:
  enum class type { float64, float32, int64, int32 };

  number_column() = default;
  number_column(const char* data, pybind11::ssize_t stride, type held) : data_(data), stride_(stride), held_(held) {}

  // The column of `array`, or a TypeError that names `name` when it holds
  // none of the four types.
  static number_column of(const pybind11::array& array, const char* name) {
    const auto data = static_cast<const char*>(array.data());
    const pybind11::ssize_t stride = array.ndim() == 1 ? array.strides(0) : 0;
    if (holds<double>(array)) return {data, stride, type::float64};
    if (holds<float>(array)) return {data, stride, type::float32};
    if (holds<std::int64_t>(array)) return {data, stride, type::int64};
    if (holds<std::int32_t>(array)) return {data, stride, type::int32};
    throw pybind11::type_error(std::string(name) + " must be an array of float64, float32, int64 or int32");
  }

  double operator[](pybind11::ssize_t index) const {
    const char* at = data_ + index * stride_;
    switch (held_) {
      case type::float64: return load<double>(at);
      case type::float32: return double{load<float>(at)};
      case type::int64: return static_cast<double>(load<std::int64_t>(at));
      case type::int32: return static_cast<double>(load<std::int32_t>(at));
    }
    return 0.0;
  }

 private:
  // Of exactly T, in this machine's byte order.
  template <typename T>
  static bool holds(const pybind11::array& array) {
    return pybind11::isinstance<pybind11::array_t<T>>(array);
  }
  template <typename T>
  static T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }

  const char* data_ = nullptr;
  pybind11::ssize_t stride_ = 0;
  type held_ = type::float64;
};
