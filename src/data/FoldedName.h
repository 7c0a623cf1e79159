// Column and field names as the catalog compares them: without regard to case. Names are
// nearly always ASCII and are then folded by hand; Qt's Unicode folding of a whole string
// (with its allocation) cost more than the lookups it served.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace foldedname {

inline char16_t fold(char16_t unit) {
    if (unit < 128)
        return unit >= 'A' && unit <= 'Z' ? char16_t(unit + ('a' - 'A')) : unit;
    return QChar::toCaseFolded(unit);
}

struct Hash {
    std::size_t operator()(QStringView name) const {
        std::size_t hash = 1469598103934665603ULL;
        for (const QChar unit : name)
            hash = (hash ^ fold(unit.unicode())) * 1099511628211ULL;
        return hash;
    }
};

struct Equal {
    bool operator()(QStringView a, QStringView b) const {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (fold(a[i].unicode()) != fold(b[i].unicode()))
                return false;
        return true;
    }
};

} // namespace foldedname

//! Whether `a` and `b` name the same column or field.
inline bool SameName(QStringView a, QStringView b) {
    return foldedname::Equal{}(a, b);
}

//! Names to `Value`, found whatever their case.
template <typename Value>
using FoldedNameMap = std::unordered_map<QString, Value, foldedname::Hash, foldedname::Equal>;
//! A set of names, found whatever their case.
using FoldedNameSet = std::unordered_set<QString, foldedname::Hash, foldedname::Equal>;
