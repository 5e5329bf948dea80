// Does nothing when called: the body is empty and touches no state.
void Placeholder_Runtime() {}
