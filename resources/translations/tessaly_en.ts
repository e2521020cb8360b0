<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Tessaly Version 2.12</source>
        <translation>Tessaly Version 2.12</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关于 Qorva Tessaly</source>
        <translation>About Qorva Tessaly</translation>
    </message>
    <message>
        <source>版权所有 (C) 2026 Qorva</source>
        <translation>Copyright (C) 2026 Qorva</translation>
    </message>
</context>
<context>
    <name>CEncryptPage</name>
    <message>
        <source>加密 PDF 文件 </source>
        <translation>Encrypt PDF file</translation>
    </message>
    <message>
        <source>允许</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>允许打印</source>
        <translation>Allow printing</translation>
    </message>
    <message>
        <source>允许复制</source>
        <translation>Allow copying</translation>
    </message>
    <message>
        <source>允许修改</source>
        <translation>Allow changes</translation>
    </message>
    <message>
        <source>等级</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>40位加密级别</source>
        <translation>40-bit encryption</translation>
    </message>
    <message>
        <source>128位加密级别</source>
        <translation>128-bit encryption</translation>
    </message>
    <message>
        <source>所有人口令:</source>
        <translation>Owner password:</translation>
    </message>
    <message>
        <source>用户口令:</source>
        <translation>User password:</translation>
    </message>
</context>
<context>
    <name>CMainDlg</name>
    <message>
        <source>图像转换为 PDF 文档</source>
        <translation>Images to PDF documents</translation>
    </message>
    <message>
        <source>转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请输入一个数字。</source>
        <translation>Please enter a number.</translation>
    </message>
    <message>
        <source>请输入一个介于 %1 和 %2 之间的数字。</source>
        <translation>Please enter a number between %1 and %2.</translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>移除所有</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>输出文件夹:</source>
        <translation>Output path:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>PDF 页面大小:</source>
        <translation>PDF page size:</translation>
    </message>
    <message>
        <source>人物</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>风景</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>图像比例:</source>
        <translation>Image scale:</translation>
    </message>
    <message>
        <source>输出类型:</source>
        <translation>Output type:</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>QORVA Image to PDF Converter</source>
        <translation>QORVA Image to PDF Converter</translation>
    </message>
    <message>
        <source>缩放图像到合适页面大小</source>
        <translation>Fit image to page</translation>
    </message>
    <message>
        <source>不要图像比例</source>
        <translation>No scaling</translation>
    </message>
    <message>
        <source>图像比例</source>
        <translation>Scale by factor</translation>
    </message>
    <message>
        <source>合并成单一的 PDF 文件</source>
        <translation>Merge into one PDF file</translation>
    </message>
    <message>
        <source>每幅图像创建单独的 PDF 文件</source>
        <translation>One PDF file per image</translation>
    </message>
    <message>
        <source>输入文件</source>
        <translation>Input file</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>关于...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>图像文件 (*.bmp; *.jpg; *.tif; *.png; *.jpeg; *.tiff;*.gif;*.pcx)</source>
        <translation>Image files (*.bmp; *.jpg; *.tif; *.png; *.jpeg; *.tiff;*.gif;*.pcx)</translation>
    </message>
    <message>
        <source>所有文件 (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>选择一个要转换的文件夹:</source>
        <translation>Choose the output folder:</translation>
    </message>
    <message>
        <source>Adobe PDF 文件 (*.PDF)</source>
        <translation>Adobe PDF files (*.PDF)</translation>
    </message>
    <message>
        <source>它不是普通文件</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>它大于 1 MiB</source>
        <translation>it is larger than 1 MiB</translation>
    </message>
    <message>
        <source>无法读取它</source>
        <translation>it cannot be read</translation>
    </message>
    <message>
        <source>它不含页面大小行</source>
        <translation>it holds no page-size lines</translation>
    </message>
    <message>
        <source>页面大小文件 %1 未被使用（%2）；现使用内置的页面大小，该文件保持原样。</source>
        <translation>The page-size file %1 is not used (%2); the built-in page sizes are used and the file is left as it is.</translation>
    </message>
    <message numerus="yes">
        <source>退出并丢弃列表中的 %n 个图像吗?</source>
        <translation>
            <numerusform>Quit and discard the %n image in the list?</numerusform>
            <numerusform>Quit and discard the %n images in the list?</numerusform>
        </translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message numerus="yes">
        <source>已取消: 已写入 %n 个文件到 %1</source>
        <translation>
            <numerusform>Cancelled: %n file was written to %1</numerusform>
            <numerusform>Cancelled: %n files were written to %1</numerusform>
        </translation>
    </message>
    <message>
        <source>已取消: 没有写入任何文件; 原有的文件已保留</source>
        <translation>Cancelled: nothing was written; the existing file was kept</translation>
    </message>
    <message>
        <source>已取消: 没有写入任何文件</source>
        <translation>Cancelled: nothing was written</translation>
    </message>
    <message>
        <source>%1 / %2 个图像无法载入:</source>
        <translation>%1 of %2 images could not be loaded:</translation>
    </message>
    <message numerus="yes">
        <source>……另外 %n 个</source>
        <translation>
            <numerusform>... and %n more</numerusform>
            <numerusform>... and %n more</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CPageSetupPage</name>
    <message>
        <source>DPI:</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>页边空白(毫米)</source>
        <translation>Margins (mm)</translation>
    </message>
    <message>
        <source>顶部:</source>
        <translation>Top:</translation>
    </message>
    <message>
        <source>底部:</source>
        <translation>Bottom:</translation>
    </message>
    <message>
        <source>左边:</source>
        <translation>Left:</translation>
    </message>
    <message>
        <source>右边:</source>
        <translation>Right:</translation>
    </message>
</context>
<context>
    <name>CPdfInfoPage</name>
    <message>
        <source>标题:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>主题:</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <source>作者:</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>关键词:</source>
        <translation>Keywords:</translation>
    </message>
    <message>
        <source>创建者:</source>
        <translation>Creator:</translation>
    </message>
</context>
<context>
    <name>CSettingsDlg</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Qorva Image to PDF setting</source>
        <translation>Qorva Image to PDF setting</translation>
    </message>
    <message>
        <source>PDF Info</source>
        <translation>PDF Info</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Encrypt</translation>
    </message>
    <message>
        <source>Page setting</source>
        <translation>Page setting</translation>
    </message>
    <message>
        <source>Watermark</source>
        <translation>Watermark</translation>
    </message>
    <message>
        <source>请输入一个数字。</source>
        <translation>Please enter a number.</translation>
    </message>
</context>
<context>
    <name>CWatermarkPage</name>
    <message>
        <source>时间:~小时 : 分钟~</source>
        <translation>Time:~hour : minute~</translation>
    </message>
    <message>
        <source>日期:~月, 日, 年~</source>
        <translation>Date:~month, date, year~</translation>
    </message>
    <message>
        <source>日期:~年-月-日~</source>
        <translation>Date:~year-month-date~</translation>
    </message>
    <message>
        <source>日期:~月 / 日 / 年~</source>
        <translation>Date:~month / date / year~</translation>
    </message>
    <message>
        <source>文件名称:~文件名称~</source>
        <translation>File name:~filename~</translation>
    </message>
    <message>
        <source>页码: ~页面编号~</source>
        <translation>Page: ~page NO~</translation>
    </message>
    <message>
        <source>页眉</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>位置:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>插入:</source>
        <translation>Insert:</translation>
    </message>
    <message>
        <source>页脚</source>
        <translation>Footer</translation>
    </message>
    <message>
        <source>插入</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>文本水印标记</source>
        <translation>Text watermark</translation>
    </message>
    <message>
        <source>尺寸(毫米):</source>
        <translation>Size (mm):</translation>
    </message>
    <message>
        <source>左边</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>居中对齐(C)</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>右边</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>左顶部</source>
        <translation>Top left</translation>
    </message>
    <message>
        <source>上边</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>右顶部</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>左底部</source>
        <translation>Bottom left</translation>
    </message>
    <message>
        <source>下边</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>右底部</source>
        <translation>Bottom right</translation>
    </message>
</context>
<context>
    <name>RunMessages</name>
    <message>
        <source>成功</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>载入文件失败</source>
        <translation>Cannot load file</translation>
    </message>
    <message>
        <source>打开输出文件夹.</source>
        <translation>Open the output folder.</translation>
    </message>
    <message>
        <source>使用图像大小</source>
        <translation>Use image size</translation>
    </message>
    <message>
        <source>File %s exists, overwrite?</source>
        <translation>File %s exists, overwrite?</translation>
    </message>
    <message>
        <source>File %s cannot be overwritten.</source>
        <translation>File %s cannot be overwritten.</translation>
    </message>
    <message>
        <source>Open the output folder.</source>
        <translation>Open the output folder.</translation>
    </message>
    <message>
        <source>文件 %1 在转换期间出现，未被替换；输出已写入 %2。</source>
        <translation>%1 appeared during the conversion and was not replaced; the output was written to %2.</translation>
    </message>
    <message>
        <source>文件 %1 已在本次转换中写入；输出已写入 %2。</source>
        <translation>%1 was written earlier in this conversion; the output was written to %2.</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>Not written</translation>
    </message>
    <message>
        <source>%1 为 %2 x %3 像素，超出 JPEG 所能容纳的大小（每边 65500 像素）：该页以无损方式保存图像。</source>
        <translation>%1 is %2 x %3 pixels, more than a JPEG holds (65500 a side): its page holds the picture without loss instead.</translation>
    </message>
    <message>
        <source>%1 第 %2 帧</source>
        <translation>%1 frame %2</translation>
    </message>
    <message>
        <source>%1 不是 PDF 文件。要替换它吗？</source>
        <translation>%1 is not a PDF: replace it?</translation>
    </message>
    <message>
        <source>%1 是 %2 图片，不是 PDF 文件。要替换它吗？</source>
        <translation>%1 is a %2 picture, not a PDF: replace it?</translation>
    </message>
    <message>
        <source>%1 是要转换的图像 %2（第 %3 行），不会被替换。请另选输出文件。</source>
        <translation>%1 is the image %2 to be converted (row %3): it is not replaced. Choose another output.</translation>
    </message>
    <message>
        <source>无法开始转换：%1</source>
        <translation>The conversion cannot start: %1</translation>
    </message>
    <message>
        <source>DPI 必须大于 0 且不超过 %1。</source>
        <translation>DPI must be over 0 and at most %1.</translation>
    </message>
    <message>
        <source>%1页边空白必须在 0 到 %2 毫米之间。</source>
        <translation>The %1 margin must be from 0 to %2 mm.</translation>
    </message>
    <message>
        <source>顶部</source>
        <translation>top</translation>
    </message>
    <message>
        <source>底部</source>
        <translation>bottom</translation>
    </message>
    <message>
        <source>左边</source>
        <translation>left</translation>
    </message>
    <message>
        <source>右边</source>
        <translation>right</translation>
    </message>
    <message>
        <source>左右页边空白没有在页面上留下可打印的宽度。</source>
        <translation>The left and right margins leave no printable width on the page.</translation>
    </message>
    <message>
        <source>上下页边空白没有在页面上留下可打印的高度。</source>
        <translation>The top and bottom margins leave no printable height on the page.</translation>
    </message>
    <message>
        <source>页面大于 PDF 阅读器能显示的尺寸（每边 %1 个单位）：请降低 DPI 或页边空白。</source>
        <translation>The page is larger than PDF readers can show (%1 units a side): lower the DPI or the margins.</translation>
    </message>
    <message>
        <source>没有已安装的字体含有 %1：%2中略去了它。</source>
        <translation>No installed font has %1; it is left out of the %2.</translation>
    </message>
    <message>
        <source>页眉</source>
        <translation>header</translation>
    </message>
    <message>
        <source>页脚</source>
        <translation>footer</translation>
    </message>
    <message>
        <source>水印</source>
        <translation>watermark</translation>
    </message>
    <message>
        <source>%1 是要转换的图像（第 %2 行），不会被替换。请另选输出文件。</source>
        <translation>%1 is an image to be converted (row %2): it is not replaced. Choose another output.</translation>
    </message>
</context>
<context>
    <name>tessaly::ui::CProgressDlg</name>
    <message>
        <source>转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已完成 %1 / %2 页</source>
        <translation>%1 of %2 pages done</translation>
    </message>
    <message>
        <source>正在取消...</source>
        <translation>Cancelling...</translation>
    </message>
</context>
</TS>
