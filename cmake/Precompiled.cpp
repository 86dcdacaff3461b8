// The object that carries the product libraries' precompiled header; it
// defines nothing.
