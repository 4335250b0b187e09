#pragma once
// The records of a CSV file read by the batch's own reader, for the plot
// command: the same fields, and the same faults in the same words (an
// unterminated quote, UTF-16, a NUL byte, a row too long), as `q7est batch`
// reads and says them. The file is a Python binary file object.

#include <pybind11/pybind11.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "io/streams.h"
#include "table/csv_errors.h"
#include "table/csv_reader.h"

namespace table_records {

namespace py = pybind11;

// A Python binary file as a byte device: read1() where it has one, so that
// a pipe's rows are read as they come.
class python_input final : public input_device {
 public:
  explicit python_input(py::object file)
      : file_(std::move(file)), read_(py::hasattr(file_, "read1") ? file_.attr("read1") : file_.attr("read")) {}
  long read(char* into, std::size_t most) override {
    try {
      const py::bytes got = read_(most);
      const std::string_view bytes = got;
      const std::size_t count = std::min(bytes.size(), most);
      std::memcpy(into, bytes.data(), count);
      return static_cast<long>(count);
    } catch (py::error_already_set& error) {
      failure_ = std::move(error);
      return -1;
    }
  }
  // The Python exception a failed read raised, raised again.
  void raise_failure() {
    if (failure_) throw std::move(*failure_);
  }

 private:
  py::object file_;
  py::object read_;
  std::optional<py::error_already_set> failure_;
};

// Iterates over (line, [fields]) of a file, the fields as str (bytes that
// are not UTF-8 replaced); a fault raises ValueError("LINE: words").
class records {
 public:
  records(py::object file, char delimiter)
      : input_(std::make_unique<python_input>(std::move(file))),
        reader_(*input_, csv_reader::default_buffer, delimiter) {}

  py::tuple next() {
    const csv_status status = reader_.next(record_);
    if (status == csv_status::end) throw py::stop_iteration();
    if (status == csv_status::read_failed) input_->raise_failure();
    if (status != csv_status::record) {
      throw py::value_error(std::to_string(reader_.error_line()) + ": " + message_of(status, reader_.max_record()));
    }
    py::list fields;
    for (const std::string_view field : record_.fields) {
      fields.append(py::reinterpret_steal<py::str>(
          PyUnicode_DecodeUTF8(field.data(), static_cast<Py_ssize_t>(field.size()), "replace")));
    }
    return py::make_tuple(record_.line, fields);
  }

 private:
  std::unique_ptr<python_input> input_;
  csv_reader reader_;
  csv_record record_;
};

inline void define(py::module_& module) {
  py::class_<records>(module, "CsvRecords",
                      "The records of a binary CSV file as q7est batch reads them: (line, [fields]) each; "
                      "a fault of the file raises ValueError('LINE: ...') in the batch's words.")
      .def(py::init([](py::object file, const std::string& delimiter) {
             return std::make_unique<records>(std::move(file), delimiter.empty() ? ',' : delimiter[0]);
           }),
           py::arg("file"), py::arg("delimiter") = ",")
      .def("__iter__", [](records& self) -> records& { return self; })
      .def("__next__", &records::next);
}

}  // namespace table_records
