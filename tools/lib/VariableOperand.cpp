/*
 * Translates variable operands between their text, <scope>.<name> with an optional index form, and
 * the instruction's 16-bit immediate and operand word. ParseVariableOperand splits the text from
 * the outside in: index form, then name, then scope, which EncodeScope fits into the immediate.
 * FormatVariableOperand goes the other way and has to choose spellings that the parser maps back
 * to the same bits.
 */
#include "VariableOperand.h"

#include "Bytecode.h"
#include "TextLiterals.h"

namespace tools {

namespace {

// A scope code in the 16-bit immediate, using bit 30 for instance ids.
bool EncodeScope(int64_t scope, VariableOperand& out)
{
    // Values from -32768 to 32767 are stored directly. Those from 67232 to 132767 are stored less
    // 100000 with the flag set, so 100005 becomes 5. What lies between or beyond is refused.
    if (scope >= INT16_MIN && scope <= INT16_MAX) {
        out.immediate = static_cast<uint16_t>(scope);
    } else if (scope - 100000 >= INT16_MIN && scope - 100000 <= INT16_MAX) {
        out.immediate = static_cast<uint16_t>(scope - 100000);
        out.operand |= kVarInstanceOffset;
    } else {
        return false;
    }
    out.scope = static_cast<int>(scope);
    return true;
}

} // namespace

std::optional<VariableOperand> ParseVariableOperand(std::string_view text, std::string& error)
{
    VariableOperand out;
    std::string_view suffix;
    size_t bracket = text.find('[');
    if (bracket != std::string_view::npos) {
        suffix = text.substr(bracket);
        text = text.substr(0, bracket);
    }
    // "[]" sets neither flag, while no suffix at all sets kVarNoIndex; "[grow]" is the combination
    // of both flags.
    if (suffix.empty())
        out.operand |= kVarNoIndex;
    else if (suffix == "[ref]")
        out.operand |= kVarElementRef;
    else if (suffix == "[grow]")
        out.operand |= kVarNoIndex | kVarElementRef;
    else if (suffix != "[]") {
        error = "unknown index form '" + std::string(suffix) + "' (use [], [ref] or [grow])";
        return std::nullopt;
    }

    // Splits at the last dot. Refusing an empty scope or name here is what makes name[0] further
    // down valid.
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) {
        error = "expected <scope>.<name>, got '" + std::string(text) + "'";
        return std::nullopt;
    }
    std::string_view scope = text.substr(0, dot);
    std::string_view name = text.substr(dot + 1);

    if (scope == "popped" || (scope.rfind("popped(", 0) == 0 && scope.back() == ')')) {
        out.scopeImmediate = false;
        int64_t value = 0;
        if (scope != "popped") {
            // Skips the 7 characters of "popped(" and drops the closing bracket: "popped(12)" has
            // 10 characters, so 2 are taken. Empty brackets fail as a bad number.
            auto v = ParseInteger(scope.substr(7, scope.size() - 8), INT32_MIN, INT32_MAX);
            if (!v) {
                error = "bad number in '" + std::string(scope) + "'";
                return std::nullopt;
            }
            value = *v;
        }
        if (!EncodeScope(value, out)) {
            error = "scope " + std::to_string(value) + " does not fit the instruction";
            return std::nullopt;
        }
    } else {
        out.operand |= kVarScopeImmediate;
        std::optional<int64_t> value;
        // Names are tried first, then plain numbers.
        if (auto named = ParseScopeName(scope))
            value = *named;
        else
            value = ParseInteger(scope, INT32_MIN, INT32_MAX);
        if (!value) {
            error = "unknown scope '" + std::string(scope) + "'";
            return std::nullopt;
        }
        if (!EncodeScope(*value, out)) {
            error = "scope " + std::to_string(*value) + " does not fit the instruction";
            return std::nullopt;
        }
    }

    if (name[0] == '#') {
        // The upper bound keeps the id from spilling into the flag bits it is combined with.
        auto id = ParseInteger(name.substr(1), 0, kVarIdMask);
        if (!id) {
            error = "bad variable id '" + std::string(name) + "'";
            return std::nullopt;
        }
        out.operand |= static_cast<uint32_t>(*id);
    } else {
        out.name = std::string(name);
    }
    return out;
}

std::string FormatVariableOperand(uint32_t word, uint32_t operand, std::string_view name)
{
    // Operands with this bit set have no text form here, so the caller gets an empty string.
    if (operand & (1u << 27))
        return {};
    // The cast to int16_t brings back the sign: 0xFFFB is -5. With the flag, 5 becomes 100005,
    // which the parser encodes with the flag again.
    int scope = static_cast<int16_t>(word & 0xFFFF) + ((operand & kVarInstanceOffset) ? 100000 : 0);
    std::string text;
    if (operand & kVarScopeImmediate) {
        std::string_view scopeName = (operand & kVarInstanceOffset) ? std::string_view() : ScopeName(scope);
        text = scopeName.empty() ? std::to_string(scope) : std::string(scopeName);
    } else {
        // Plain "popped" is read back as scope 0, so other values have to be spelled out in
        // brackets.
        text = (scope == 0 && !(operand & kVarInstanceOffset)) ? "popped" : "popped(" + std::to_string(scope) + ")";
    }
    text += '.';
    text += name.empty() ? "#" + std::to_string(operand & kVarIdMask) : std::string(name);
    bool noIndex = operand & kVarNoIndex, elementRef = operand & kVarElementRef;
    if (noIndex && elementRef)
        text += "[grow]";
    else if (elementRef)
        text += "[ref]";
    else if (!noIndex)
        text += "[]";
    return text;
}

} // namespace tools
