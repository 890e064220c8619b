"""The stub installed beside the module says what the module has."""

import ast
import inspect
from pathlib import Path

import cbmsim

STUB = Path(__file__).resolve().parents[1] / "cbmsim.pyi"


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_the_stub_names_what_the_module_has_and_each_has_a_docstring():
    tree = ast.parse(STUB.read_text())
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    assert functions | set(classes) == public(name for name in dir(cbmsim) if callable(getattr(cbmsim, name)))
    members = {node.name for node in classes["Result"].body if isinstance(node, ast.FunctionDef)}
    assert members == public(vars(cbmsim.Result))
    for name in functions:
        assert inspect.getdoc(getattr(cbmsim, name)).startswith(name + "(")
    for name in members:
        assert inspect.getdoc(getattr(cbmsim.Result, name))
