#pragma once

#include "foundation/Sqlite3Param.h"

#include <memory>
#include <vector>

// The ordered, owned parameters of one SQL text.
class Sqlite3ParamList
{
public:
    Sqlite3ParamList() = default;
    Sqlite3ParamList(const Sqlite3ParamList&) = delete;
    Sqlite3ParamList& operator=(const Sqlite3ParamList&) = delete;

    void append(std::unique_ptr<Sqlite3Param> param) { m_params.push_back(std::move(param)); }
    int size() const { return static_cast<int>(m_params.size()); }
    Sqlite3Param* at(int i) const { return m_params[static_cast<size_t>(i)].get(); }

    // Binds every parameter at 1, 2, 3, ...; the first failure throws and the rest stay unbound.
    void bind(sqlite3* db, sqlite3_stmt* stmt) const;

private:
    std::vector<std::unique_ptr<Sqlite3Param>> m_params;
};
