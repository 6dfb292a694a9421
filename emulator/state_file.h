// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register's lasting memory between runs of the program: shift, totals, drawer,
// document counter and the tape printed so far.
#pragma once

#include <string>

#include "emulator/model.h"

namespace vn::emu {

enum class LoadResult { Loaded, Missing, Corrupt };

// Writes to a temporary file next to `path` and renames it over `path`.
bool SaveState(const Model& model, const std::string& path, std::string* error);
LoadResult LoadState(Model& model, const std::string& path, std::string* error);

}  // namespace vn::emu
