// JSON writers and document-store items of the workspace support page and its links.

#include "types/workspace-settings.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

// Hands over all five members without a test, so an empty icon or URL keeps its key here, while
// the store item below drops it.
void WriteJson(common::JsonWriter& writer, const WorkspaceSupportLink& link) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "type", link.Type);
  WriteField(writer, "title", link.Title);
  WriteField(writer, "description", link.Description);
  WriteField(writer, "icon", link.Icon);
  WriteField(writer, "url", link.URL);
  writer.EndObject();
}

// The type is stored by its text, so a type whose text is empty is dropped like an empty title.
StoreItem ToStoreItem(const WorkspaceSupportLink& link) {
  StoreItem item;
  AddTextIfSet(item, "type", link.Type.String());
  AddTextIfSet(item, "title", link.Title);
  AddTextIfSet(item, "description", link.Description);
  AddTextIfSet(item, "icon", link.Icon);
  AddTextIfSet(item, "url", link.URL);
  return item;
}

void WriteJson(common::JsonWriter& writer, const WorkspaceSettings& settings) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "supportTitle", settings.SupportTitle);
  WriteField(writer, "supportSubtitle", settings.SupportSubtitle);
  WriteField(writer, "supportDescription", settings.SupportDescription);
  WriteField(writer, "supportLinks", settings.SupportLinks);
  writer.EndObject();
}

StoreItem ToStoreItem(const WorkspaceSettings& settings) {
  StoreItem item;
  AddTextIfSet(item, "supportTitle", settings.SupportTitle);
  AddTextIfSet(item, "supportSubtitle", settings.SupportSubtitle);
  AddTextIfSet(item, "supportDescription", settings.SupportDescription);
  StoreList links;
  // A null list and an empty one both leave `links` empty, so the stored item does not tell them
  // apart.
  if (settings.SupportLinks) {
    for (const auto& link : *settings.SupportLinks) {
      // Skips null links before the dereference: three links with a null in the middle give two
      // records, in order.
      if (link) links.push_back(StoreValue::Record(ToStoreItem(*link)));
    }
  }
  // With no record collected, also when all links were null, no attribute is added.
  AddListIfSet(item, "supportLinks", std::move(links));
  return item;
}

}  // namespace corvantis::types
