// The single recovery copy: one unsaved document and its display name.
#pragma once

#include <optional>
#include <string>

#include "host/core/outcome.h"

namespace host {

class RecoveryStore {
 public:
  explicit RecoveryStore(std::string folder);

  // Replaces the copy, then its name. When the name cannot be written no
  // name is left at all, so the copy is never shown under an older name.
  Status save(const std::string& bytes, const std::string& name);

  // The display name, "Document1.docx" when the name is unreadable, or
  // nothing when there is no copy.
  std::optional<std::string> info() const;

  Outcome<std::string> load() const;
  void clear();

 private:
  std::string folder_;
};

}  // namespace host
