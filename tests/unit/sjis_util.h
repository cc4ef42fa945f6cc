// sjis_util.h -- test helper: the code page 932 bytes of a UTF-8 text, made
// with iconv, to check the Shift-JIS literals written into the code.
#pragma once
#include <iconv.h>

#include <string>

namespace testutil {

inline std::string Sjis(const char* utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1) return "<iconv unavailable>";
    std::string in = utf8, out(in.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return "<iconv failed>";
    out.resize(out.size() - ol);
    return out;
}

}  // namespace testutil
