/*
 * Dispatches the engine's data objects to a visitor and turns them into indented text. Every typed
 * visit of the base visitor falls back to visitObject, so a subclass needs only that one.
 * SGPrettyPrinter appends to one result string. A container adds a tag line, raises the indent by
 * one tab, and prints each entry through a fresh printer at that depth; the entry's acceptVisitor
 * sends it back to the matching visit.
 */
#include "SGDataVisitor.h"

#include <cstdio>

#include "SGArray.h"
#include "SGDictionary.h"
#include "SGSet.h"
#include "SGString.h"
#include "SGValues.h"

namespace sg2d {

void SGDataVisitor::visitBool(const SGBool* p) { visitObject(p); }
void SGDataVisitor::visitInteger(const SGInteger* p) { visitObject(p); }
void SGDataVisitor::visitFloat(const SGFloat* p) { visitObject(p); }
void SGDataVisitor::visitDouble(const SGDouble* p) { visitObject(p); }
void SGDataVisitor::visitString(const SGString* p) { visitObject(p); }
void SGDataVisitor::visitArray(const SGArray* p) { visitObject(p); }
void SGDataVisitor::visitDictionary(const SGDictionary* p) { visitObject(p); }
void SGDataVisitor::visitSet(const SGSet* p) { visitObject(p); }

SGPrettyPrinter::SGPrettyPrinter(int indentLevel) {
    setIndentLevel(indentLevel);
}

void SGPrettyPrinter::clear() {
    m_sResult.clear();
}

std::string SGPrettyPrinter::getResult() {
    return m_sResult;
}

void SGPrettyPrinter::setIndentLevel(int indentLevel) {
    m_nIndentLevel = indentLevel;
    // One tab per level. A level below zero gives no indent.
    m_sIndentStr.assign(indentLevel > 0 ? static_cast<size_t>(indentLevel) : 0, '\t');
}

void SGPrettyPrinter::openContainer(const char* tag) {
    m_sResult += "\n";
    m_sResult += m_sIndentStr;
    m_sResult += tag;
    m_sResult += "\n";
    setIndentLevel(m_nIndentLevel + 1);
}

void SGPrettyPrinter::closeContainer(const char* tag) {
    setIndentLevel(m_nIndentLevel - 1);
    m_sResult += "\n";
    m_sResult += m_sIndentStr;
    m_sResult += tag;
}

void SGPrettyPrinter::appendNested(SGObject* object) {
    // A separate printer starts from an empty result, so only the entry's own text is appended,
    // and any container inside it opens at the current depth.
    SGPrettyPrinter inner(m_nIndentLevel);
    object->acceptVisitor(inner);
    m_sResult += inner.getResult();
}

void SGPrettyPrinter::visitObject(const SGObject* p) {
    char buf[50];
    // Types with no visit of their own print as their address.
    snprintf(buf, sizeof(buf), "%p", static_cast<const void*>(p));
    m_sResult += buf;
}

void SGPrettyPrinter::visitBool(const SGBool* p) {
    m_sResult += p->getValue() ? "true" : "false";
}

void SGPrettyPrinter::visitInteger(const SGInteger* p) {
    char buf[50];
    snprintf(buf, sizeof(buf), "%d", p->getValue());
    m_sResult += buf;
}

void SGPrettyPrinter::visitFloat(const SGFloat* p) {
    char buf[50];
    snprintf(buf, sizeof(buf), "%f", double(p->getValue()));
    m_sResult += buf;
}

void SGPrettyPrinter::visitDouble(const SGDouble* p) {
    char buf[50];
    // %lf prints a double just as %f does, with six decimals.
    snprintf(buf, sizeof(buf), "%lf", p->getValue());
    m_sResult += buf;
}

void SGPrettyPrinter::visitString(const SGString* p) {
    m_sResult += p->getCString();
}

void SGPrettyPrinter::visitArray(const SGArray* p) {
    openContainer("<array>");
    char buf[50];
    for (unsigned int i = 0; i < p->data->count; ++i) {
        SGObject* element = p->data->items[i];
        if (!element) break;
        if (i > 0) m_sResult += "\n";
        // Each entry is its indent plus a two-digit index. [true, 5] at level 0 gives
        // "\n<array>\n\t00: true\n\t01: 5\n</array>". The walk ends at the first null item.
        snprintf(buf, sizeof(buf), "%s%02d: ", m_sIndentStr.c_str(), int(i));
        m_sResult += buf;
        appendNested(element);
    }
    closeContainer("</array>");
}

void SGPrettyPrinter::visitDictionary(const SGDictionary* p) {
    openContainer("<dict>");
    bool first = true;
    // Entries come in the dictionary's insertion order, one "key: value" line each.
    for (SGDictElement* element = p->firstElement(); element; element = element->next()) {
        if (!first) m_sResult += "\n";
        first = false;
        m_sResult += m_sIndentStr;
        m_sResult += element->getStrKey();
        m_sResult += ": ";
        appendNested(element->getObject());
    }
    closeContainer("</dict>");
}

void SGPrettyPrinter::visitSet(const SGSet* p) {
    openContainer("<set>");
    bool first = true;
    for (SGObject* member : *const_cast<SGSet*>(p)) {
        if (!first) m_sResult += "\n";
        first = false;
        m_sResult += m_sIndentStr;
        appendNested(member);
    }
    // Unlike the array and dictionary tags, the set's close tag ends with a newline.
    closeContainer("</set>\n");
}

}  // namespace sg2d
