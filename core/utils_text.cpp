// Text encodings (glibc iconv) and the clean-up of text files.
#include "core/utils.h"

#include "core/debug_switch.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QFile>
#include <cstdio>
#include <iconv.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Converts `text` in place. The result is iconv's: the number of irreversible
// conversions, or -1 when the pair cannot be opened or the conversion stopped
// early (what was produced up to there is kept).
int convert(const char *from, const char *to, std::string &text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (debugOn())
            platform::LineLog::print("iconv_open ======failed ");
        return -1;
    }
    if (text.empty()) {
        iconv_close(cd);
        return 0;
    }
    std::vector<char> out(text.size() * 3, 0);
    char *in = &text[0];
    size_t inLeft = text.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    text.assign(out.data(), out.size() - outLeft);
    iconv_close(cd);
    return static_cast<int>(r);
}

} // namespace

int Utils::GB2312ToUTF8(std::string &text) { return convert("gb2312", "UTF-8", text); }
int Utils::GB2312ToUnicode(std::string &text) { return convert("gb2312", "UCS-2LE", text); }
int Utils::UTF8ToUnicode(std::string &text) { return convert("UTF-8", "UCS-2LE", text); }
int Utils::UnicodeToUTF8(std::string &text) { return convert("UCS-2LE", "UTF-8", text); }
int Utils::UTF8ToGB2312(std::string &text) { return convert("UTF-8", "GB2312", text); }
int Utils::UnicodeToGB2312(std::string &text) { return convert("UCS-2LE", "GB2312", text); }

// Unix line ends (CR LF becomes LF, as dos2unix does), then every UTF-8
// byte-order mark removed, wherever it stands. Done in place of the
// dos2unix and sed commands; the file is replaced atomically.
int Utils::change_file_formt(const std::string &path)
{
    const std::string mapped = platform::Paths::map(path);
    struct stat st;
    if (::stat(mapped.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    QFile file(QString::fromStdString(mapped));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray in = file.readAll();
    file.close();

    std::string unixText;
    unixText.reserve(static_cast<size_t>(in.size()));
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
            continue;
        unixText += in[i];
    }
    std::string clean;
    clean.reserve(unixText.size());
    for (size_t i = 0; i < unixText.size(); ++i) {
        if (i + 2 < unixText.size() && static_cast<unsigned char>(unixText[i]) == 0xEF
            && static_cast<unsigned char>(unixText[i + 1]) == 0xBB && static_cast<unsigned char>(unixText[i + 2]) == 0xBF) {
            i += 2;
            continue;
        }
        clean += unixText[i];
    }
    if (clean.size() == unixText.size() && unixText.size() == static_cast<size_t>(in.size()))
        return 0;
    return writeFileAtomic(path, clean.data(), clean.size()) ? 0 : -1;
}

bool Utils::isPlainFileName(const std::string &name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}
