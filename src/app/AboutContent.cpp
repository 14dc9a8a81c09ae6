/*
 * Puts together the content of the About window from fixed links, a table of bundled libraries and
 * localized texts. The table is built on the first call and shared after that, while
 * aboutContent() fetches its texts again each time, so a later call can pick up another language.
 */
#include "app/AboutContent.h"

#include "model/Texts.h"

namespace ordel {

namespace {

const QUrl kWebsite(QStringLiteral("https://velmora.com/ordel"));
const QUrl kDonation(QStringLiteral("https://velmora.com/donate"));
const QUrl kMakerSite(QStringLiteral("https://velmora.com"));

AboutLicenseEntry entry(const char* name, const char* type, const char* copyright, const char* url,
                        StandardLicense text) {
    return {QUuid::createUuid(), QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(copyright),
            QUrl(QString::fromUtf8(url)), text};
}

} // namespace

const QList<AboutLicenseEntry>& shippedLibraries() {
    // Initialised on the first call, which C++ makes thread-safe for a local static; the returned
    // reference stays valid until the process exits.
    static const QList<AboutLicenseEntry> libraries{
        entry("libssh2", "BSD-3-Clause",
              "Copyright © 2004–2021 Sara Golemon, Mikhail Gusarov, Daniel Stenberg, Simon Josefsson "
              "and the libssh2 contributors",
              "https://github.com/libssh2/libssh2", StandardLicense::bsd3Clause),
        entry("OpenSSL", "Apache-2.0", "Copyright © 1998–2024 The OpenSSL Project Authors",
              "https://github.com/openssl/openssl", StandardLicense::apache),
        entry("Qt", "LGPL-3.0", "Copyright © The Qt Company Ltd. and other contributors",
              "https://code.qt.io/cgit/qt/qtbase.git", StandardLicense::lgpl),
        entry("libsecret", "LGPL-2.1-or-later", "Copyright © 2011–2023 Collabora Ltd., Red Hat, Inc. and the libsecret contributors",
              "https://gitlab.gnome.org/GNOME/libsecret", StandardLicense::lgpl),
        entry("rclone", "MIT", "Copyright © 2012 Nick Craig-Wood", "https://github.com/rclone/rclone",
              StandardLicense::mit),
    };
    return libraries;
}

AboutContent aboutContent() {
    AboutContent content;
    content.appName = QStringLiteral("Ordel");
    content.windowTitle = localized("about.title");
    content.description = localized("about.description");
    // Without its scheme the address still starts with two slashes; mid(2) drops them and leaves
    // host and path.
    content.websiteLabel = kWebsite.toString(QUrl::RemoveScheme).mid(2);
    content.websiteUrl = kWebsite;
    content.supportLabel = localized("about.support");
    content.supportUrl = kDonation;
    content.copyrightText = QStringLiteral("© 2026 Velmora");
    content.copyrightUrl = kMakerSite;
    content.licenses = shippedLibraries();
    content.aboutTabLabel = localized("about.tab.about");
    content.licensesTabLabel = localized("about.tab.licenses");
    return content;
}

} // namespace ordel
