#include "ui/TreemapColors.h"

#include "platform/TextCompare.h"
#include "scan/ScanRecords.h"

#include <QPainter>
#include <QPixmap>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace {

constexpr int kHueSlots = TTreemapColors::LeadingTypes;

QColor LeadingColor(int slot) {
    // Every other slot a little darker, so that neighbours differ in more
    // than hue for readers who tell hues apart poorly.
    return QColor::fromHsv((15 + slot * 360 / kHueSlots) % 360, 165, slot % 2 ? 200 : 235);
}

} // namespace

uint32_t TTreemapColors::TextHash(std::string_view ext) {
    // FNV-1a over the case-folded code points; a byte that is not UTF-8
    // counts by its value, as the scan's comparison treats it.
    uint32_t h = 2166136261u;
    const auto* p = reinterpret_cast<const uint8_t*>(ext.data());
    const auto len = static_cast<int32_t>(ext.size());
    for (int32_t i = 0; i < len;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, len, c);
        uint32_t v;
        if (c < 0) {
            i = start + 1;
            v = 0x110000u + p[start];
        } else {
            v = static_cast<uint32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        }
        for (int b = 0; b < 4; ++b) {
            h ^= (v >> (8 * b)) & 0xffu;
            h *= 16777619u;
        }
    }
    return h;
}

QColor TTreemapColors::TextColor(std::string_view ext) {
    const uint32_t h = TextHash(ext);
    // Muted beside the leading types, so that these stand out.
    return QColor::fromHsv(static_cast<int>(h % 360), 70 + static_cast<int>((h >> 9) % 40),
                           170 + static_cast<int>((h >> 17) % 50));
}

void TTreemapColors::Assign(const TExtensionBuffer& extensions) {
    Clear();
    // Largest first; equal sizes by text, so the buffer's order does not matter.
    std::vector<int32_t> order(static_cast<size_t>(extensions.Count()));
    for (int32_t i = 0; i < extensions.Count(); ++i)
        order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&extensions](int32_t a, int32_t b) {
        const TExtensionRec& x = extensions.Items[a];
        const TExtensionRec& y = extensions.Items[b];
        if (x.Size != y.Size) return x.Size > y.Size;
        return CompareTextIgnoreCase(x.Ext.View(), y.Ext.View()) < 0;
    });
    std::array<bool, kHueSlots> taken{};
    const auto n = std::min<size_t>(order.size(), LeadingTypes);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view ext = extensions.Items[order[i]].Ext.View();
        // The free slot nearest to the hue the text asks for, so that a type
        // keeps its colour while the types around it stay the same.
        const int wanted = static_cast<int>(TextHash(ext) % kHueSlots);
        int slot = wanted;
        for (int d = 0; d < kHueSlots; ++d) {
            const int up = (wanted + d) % kHueSlots;
            const int down = (wanted - d + kHueSlots) % kHueSlots;
            if (!taken[up]) {
                slot = up;
                break;
            }
            if (!taken[down]) {
                slot = down;
                break;
            }
        }
        taken[slot] = true;
        FLeading.push_back({std::string(ext), LeadingColor(slot)});
    }
}

void TTreemapColors::Clear() {
    FLeading.clear();
}

QColor TTreemapColors::Color(std::string_view ext) const {
    for (const TLeading& l : FLeading)
        if (CompareTextIgnoreCase(l.Ext, ext) == 0) return l.Color;
    return TextColor(ext);
}

QIcon TTreemapColors::Swatch(std::string_view ext) const {
    const QColor color = Color(ext);
    const auto it = FSwatches.constFind(color.rgb());
    if (it != FSwatches.constEnd()) return *it;
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setPen(color.darker(170));
        p.setBrush(color);
        p.drawRect(QRect(1, 1, 10, 10));
    }
    const QIcon icon(pixmap);
    FSwatches.insert(color.rgb(), icon);
    return icon;
}
