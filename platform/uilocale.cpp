#include "uilocale.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr const char* kInterfaceLocale = "zh_CN.UTF-8";

bool NamesChinese(const char* name) { return name && std::strncmp(name, "zh_", 3) == 0; }

// Qt's texts of the file dialog that its Chinese translation lacks.
class InterfaceTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (!context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* source;
            const char* text;
        } kTexts[] = {{"Folder", "文件夹"}, {"Drive", "驱动器"}, {"File", "文件"}, {"Shortcut", "快捷方式"}};
        for (const auto& t : kTexts)
            if (std::strcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        return {};
    }
};

}  // namespace

void UseInterfaceLocale() {
    // The user's locale for the C library, taken while the environment is
    // still the user's: when the application's own setlocale(LC_ALL, "")
    // cannot load the Chinese categories (not installed), it fails as a
    // whole and leaves this one.
    std::setlocale(LC_ALL, "");
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        if (NamesChinese(all))
            return;
        // LC_ALL outranks every category: each category takes its value, so
        // that the two below can differ from it.
        const std::string value = all;
        for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_PAPER", "LC_NAME",
                                     "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            ::setenv(category, value.c_str(), 1);
        ::unsetenv("LC_ALL");
    }
    for (const char* category : {"LC_TIME", "LC_MESSAGES"}) {
        const char* own = std::getenv(category);
        const char* lang = std::getenv("LANG");
        if (NamesChinese(own && *own ? own : lang))
            continue;
        ::setenv(category, kInterfaceLocale, 1);
    }
}

void InstallInterfaceTexts() {
    static QPointer<QTranslator> installed;
    auto* app = QCoreApplication::instance();
    if (installed || !app)
        return;
    auto* texts = new InterfaceTexts(app);
    if (QCoreApplication::installTranslator(texts))
        installed = texts;
    else
        delete texts;
}

}  // namespace platform
