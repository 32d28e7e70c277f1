// `WorkspaceSettings` and `WorkspaceSupportLink`: the support page an organisation sets for its
// workspaces. The organisation keeps them as a JSON column (read by `ReadWorkspaceSettingsJson`
// of organisation.hpp); the document store keeps them with empty members left out.
#pragma once

#include <memory>
#include <string>

#include "types/enums.hpp"
#include "types/list.hpp"
#include "types/store-item.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct WorkspaceSupportLink {
  WorkspaceSupportLinkType Type;
  std::string Title;
  std::string Description;
  std::string Icon;
  std::string URL;
};

// {"type", "title", "description", "icon", "url"}.
void WriteJson(common::JsonWriter& writer, const WorkspaceSupportLink& link);
// The same keys, each left out when its text is empty.
StoreItem ToStoreItem(const WorkspaceSupportLink& link);

struct WorkspaceSettings {
  std::string SupportTitle;
  std::string SupportSubtitle;
  std::string SupportDescription;
  List<std::shared_ptr<WorkspaceSupportLink>> SupportLinks;
};

// {"supportTitle", "supportSubtitle", "supportDescription", "supportLinks"}.
void WriteJson(common::JsonWriter& writer, const WorkspaceSettings& settings);
// The same keys, each left out when empty: empty texts, a null or empty link list. Null links are
// left out of the list; a link whose members are all empty is kept as an empty record.
StoreItem ToStoreItem(const WorkspaceSettings& settings);

}  // namespace corvantis::types
