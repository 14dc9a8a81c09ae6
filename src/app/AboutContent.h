#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace ordel {

/// The standard licence texts the view kit holds.
enum class StandardLicense { mit, apache, isc, bsd3Clause, lgpl };

/// One library the program ships, as the About box lists it.
struct AboutLicenseEntry {
    QUuid id;
    QString name;
    QString licenseType;
    QString copyright;
    QUrl url;
    StandardLicense text;
};

/// What the About window shows: the program's name, texts, links and the libraries it ships.
struct AboutContent {
    QString appName;
    QString windowTitle;
    QString description;
    QString websiteLabel;
    QUrl websiteUrl;
    QString supportLabel;
    QUrl supportUrl;
    QString copyrightText;
    QUrl copyrightUrl;
    QList<AboutLicenseEntry> licenses;
    QString aboutTabLabel;
    QString licensesTabLabel;
    int height = 460;
};

/// The About box content, its texts in the current language. The licence list is built once
/// per process, so every opening shows the same entries with the same identifiers.
AboutContent aboutContent();

/// The libraries the program ships, in the order the About box lists them.
const QList<AboutLicenseEntry>& shippedLibraries();

} // namespace ordel
