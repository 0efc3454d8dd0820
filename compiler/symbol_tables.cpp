#include "compiler/symbol_tables.h"

#include <utility>

namespace wyrmeld {

void CommandList::Append(std::int32_t kind, std::string name, std::int32_t number)
{
    FirstMatchTable<CommandEntry>& table = kind == kFunctionWord ? functions_ : statements_;
    table.Append(CommandEntry{kind, std::move(name), number});
}

const CommandEntry* CommandList::Find(std::int32_t kind, std::string_view name) const
{
    return kind == kFunctionWord ? functions_.Find(name) : statements_.Find(name);
}

}  // namespace wyrmeld
