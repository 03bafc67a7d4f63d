/*
 * Builds expression-tree nodes and names binary operators: each builder fills a fresh node's kind
 * and operands and returns it as a shared pointer to a const node, while make_missing returns one
 * shared empty-argument node.
 */
#include "vaxo_sheets/formula/expr.h"

namespace vaxo_sheets::formula {

// Maps each operator to its formula spelling; the trailing "?" is reached only for a value outside
// the listed enumerators.
std::string_view op_text(BinOp op) {
    switch (op) {
        case BinOp::Add: return "+";
        case BinOp::Sub: return "-";
        case BinOp::Mul: return "*";
        case BinOp::Div: return "/";
        case BinOp::Pow: return "^";
        case BinOp::Concat: return "&";
        case BinOp::Eq: return "=";
        case BinOp::Ne: return "<>";
        case BinOp::Lt: return "<";
        case BinOp::Gt: return ">";
        case BinOp::Le: return "<=";
        case BinOp::Ge: return ">=";
    }
    return "?";
}

// The node kind follows the value kind one to one, except that an empty value becomes a Missing
// node.
ExprPtr make_literal(Value v) {
    auto e = std::make_shared<Expr>();
    switch (v.kind()) {
        case Value::Kind::Number: e->kind = Expr::Kind::Number; break;
        case Value::Kind::Text: e->kind = Expr::Kind::Text; break;
        case Value::Kind::Bool: e->kind = Expr::Kind::Bool; break;
        case Value::Kind::Error: e->kind = Expr::Kind::Error; break;
        case Value::Kind::Empty: e->kind = Expr::Kind::Missing; break;
    }
    e->value = std::move(v);
    return e;
}

ExprPtr make_unary(Expr::Kind kind, ExprPtr operand) {
    auto e = std::make_shared<Expr>();
    e->kind = kind;
    e->args.push_back(std::move(operand));
    return e;
}

ExprPtr make_binary(BinOp op, ExprPtr left, ExprPtr right) {
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Kind::Binary;
    e->op = op;
    e->args.push_back(std::move(left));
    e->args.push_back(std::move(right));
    return e;
}

ExprPtr make_missing() {
    static const ExprPtr missing = std::make_shared<Expr>();
    return missing;
}

}  // namespace vaxo_sheets::formula
