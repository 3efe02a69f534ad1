<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CSample</name>
    <message>
        <source>甲(&amp;A)</source>
        <translation>&amp;A text</translation>
    </message>
    <message>
        <source>丙</source>
        <translation type="vanished">Gone from the sources</translation>
    </message>
    <message>
        <source>丁</source>
        <translation type="vanished"></translation>
    </message>
</context>
</TS>
