// A program that links the model module object (model-module.o) alone: the module takes nothing
// from the other modules but the point lists (Basics), so this defines nothing else.
int main()
{
    return 0;
}
