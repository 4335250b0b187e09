#pragma once
#include <string>

// The CRC-32 of a file's bytes (zlib's, as gzip, PNG and Python's
// zlib.crc32 compute it), as eight lower-case hexadecimal digits, so that a
// report names exactly the file its figures came from; empty when the file
// cannot be read (a GDAL virtual path or a directory, say).
//   a file holding "123456789" -> "cbf43926"
//   an empty file              -> "00000000"
//   a missing file             -> ""
std::string file_crc32(const std::string& path);
