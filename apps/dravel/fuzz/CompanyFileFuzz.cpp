// libFuzzer entry for the company file beside Dravel (company.txt): a logo flag, the company and its
// web address. The texts stay within their 259 bytes, and the logo opens only an http(s) address.
#include "DravelDlg.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const CDravelDlg::CompanyInfo info = CDravelDlg::ParseCompanyInfo(in);
    if (info.company.toUtf8().size() > 259 * 3 || info.webAddress.toUtf8().size() > 259 * 3)
        std::abort();
    const QUrl url = CDravelDlg::LogoUrl(info.webAddress);
    if (!url.isEmpty() && url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        std::abort();
    return 0;
}
