// The treemap's colour for each file type, shared with the extension lists,
// whose swatches make them the map's legend. A type's hue comes from its text
// (letter case ignored, as the scan joins extensions), so it is the same from
// scan to scan; the largest types of a scan are then spread to hues far apart.
// Used on the user-interface thread; the view copies the colours it needs.
#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>

#include <string>
#include <string_view>
#include <vector>

class TExtensionBuffer;

class TTreemapColors {
public:
    // How many of the largest types get hues of their own.
    static constexpr int LeadingTypes = 12;

    // From the whole scan's extensions, in either order of the buffer.
    void Assign(const TExtensionBuffer& extensions);
    void Clear();

    QColor Color(std::string_view ext) const;
    // A small square of the type's colour with a frame, for a list row.
    QIcon Swatch(std::string_view ext) const;

    // The colour from the text alone, for a type outside the leading ones.
    static QColor TextColor(std::string_view ext);
    // Equal for texts that differ only in letter case.
    static uint32_t TextHash(std::string_view ext);

private:
    struct TLeading {
        std::string Ext;
        QColor Color;
    };
    std::vector<TLeading> FLeading;
    mutable QHash<QRgb, QIcon> FSwatches;
};
